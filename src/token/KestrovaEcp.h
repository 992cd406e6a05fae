#pragma once

#include "UserToken.h"

#include <string>

class PinEntryAbort;
struct PinPair;

// A token whose PIN the user types on the computer, into the PIN-entry program.
class KestrovaEcp : public UserToken {
public:
    KestrovaEcp(Pkcs11& module, CK_SLOT_ID slot, const std::wstring& pluginDirectory,
                PinEntryAbort* pinEntry = nullptr);

    // CKM_GOSTR3410: data is the hash value itself.
    Bytes sign(const std::string& name, const Bytes& data) override;
    // CKM_GOSTR3410_WITH_GOSTR3411: the token hashes the data.
    Bytes hashSign(const std::string& name, const Bytes& data) override;
    // Asks the PIN-entry program in the plug-in directory, unless already logged in.
    void login(std::int32_t mode, const std::string& text, const std::string& pin) override;
    // The page's two PINs, or both from the PIN-entry program when the page gave neither.
    void changePin(const std::string& text, const std::string& oldPin,
                   const std::string& newPin) override;
    void unblockPin(const std::string& text, const std::string& soPin,
                    const std::string& newPin) override;

private:
    // The page's PINs when it gave both, else the program's answer for mode; one PIN without
    // the other is refused (-9).
    void askPinPair(std::int32_t mode, const std::string& text, const std::string& first,
                    const std::string& second, PinPair& pins);

    std::wstring pluginDirectory;
    PinEntryAbort* pinEntry;
};
