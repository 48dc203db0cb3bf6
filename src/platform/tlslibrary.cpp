#include "tlslibrary.h"

#include <openssl/crypto.h>

void keepTlsLibraryUntilExit()
{
    // Only the first initialisation decides whether a clean-up runs at exit.
    OPENSSL_init_crypto(OPENSSL_INIT_NO_ATEXIT, nullptr);
}
