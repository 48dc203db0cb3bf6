#pragma once

// The platform adapters ConfigState works through. The program passes the real ones,
// tests pass fakes; a null adapter means "not available" and its operations do nothing.
class SerialPortProvider;
class PreferenceStore;
class CredentialStore;
class FileDialogs;
class ProcessLauncher;
class HttpClient;

struct PlatformServices {
    SerialPortProvider *serial = nullptr;
    PreferenceStore *preferences = nullptr;
    CredentialStore *credentials = nullptr;
    FileDialogs *fileDialogs = nullptr;
    ProcessLauncher *processes = nullptr;
    HttpClient *http = nullptr;
};
