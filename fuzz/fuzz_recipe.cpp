// A recipe file: whatever is read writes a canonical text that reads back as the same recipe,
// so its fingerprint is stable.
#include "recipe.h"

#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const std::string_view text(reinterpret_cast<const char *>(data), size);
    std::string error;
    const auto read = recipeFromText(text, &error);
    if (!read)
        return 0;
    const std::string canonical = recipeCanonicalText(*read);
    const auto again = recipeFromText(canonical, &error);
    if (!again || recipeCanonicalText(*again) != canonical)
        std::abort();
    return 0;
}
