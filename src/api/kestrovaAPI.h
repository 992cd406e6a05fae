#pragma once

#include "CmsInput.h"
#include "Exception.h"
#include "HashSession.h"
#include "JSAPIAuto.h"
#include "JSObject.h"
#include "PinEntryAbort.h"
#include "RequestInput.h"

#include <cstdint>
#include <exception>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

class kestrova;
class Pkcs11;

// The scripting object of the plug-in element: the "version" property and the token methods.
// Each method binds its do-member to its arguments and runs it at once or, when the page gives
// a success callback, on a worker thread of the plug-in object.
class kestrovaAPI : public FB::JSAPIAuto {
public:
    using OptionalText = std::optional<std::string>;
    using Callback = std::optional<FB::JSObjectPtr>;
    using Work = std::function<FB::variant()>;

    // Loads the process's PKCS#11 module from the plug-in's folder if no object did before.
    kestrovaAPI(const std::shared_ptr<kestrova>& plugin,
                const std::shared_ptr<FB::BrowserHost>& host);
    ~kestrovaAPI() override;

    std::string get_version() const;

    FB::variant kvwIsTokenPresentAndOK(const Callback& success, const Callback& error);
    FB::variant kvwIsUserLoggedIn(const Callback& success, const Callback& error);
    FB::variant kvwUserLoginDlg(const OptionalText& pin, const Callback& success,
                                const Callback& error);
    FB::variant kvwLogout(const Callback& success, const Callback& error);
    FB::variant kvwSign(const std::string& name, const std::string& data, const OptionalText& pin,
                        const Callback& success, const Callback& error);
    FB::variant kvwHashSign(const std::string& name, const std::string& data,
                            const OptionalText& pin, const Callback& success,
                            const Callback& error);
    FB::variant kvwGenKeyPair(const std::string& name, const OptionalText& pin,
                              const Callback& success, const Callback& error);
    FB::variant kvwDestroyContainer(const std::string& name, const OptionalText& pin,
                                    const Callback& success, const Callback& error);
    FB::variant kvwGetNumberOfContainers(const Callback& success, const Callback& error);
    FB::variant kvwGetContainerName(std::int32_t index, const Callback& success,
                                    const Callback& error);
    FB::variant kvwGetPublicKey(const std::string& name, const Callback& success,
                                const Callback& error);
    FB::variant kvwRepair(const std::string& scrambledKey, const std::string& hash,
                          const Callback& success, const Callback& error);
    FB::variant kvwMakeSessionKey(const std::string& name, const std::string& publicKey,
                                  const std::string& ukm, const OptionalText& pin,
                                  const Callback& success, const Callback& error);
    FB::variant kvwGetDeviceID(const Callback& success, const Callback& error);
    FB::variant kvwImportCertificate(const std::string& name, const std::string& certificate,
                                     const Callback& success, const Callback& error);

    // PIN management (PinMembers.cpp): PINs the page leaves out are asked of the holder.
    FB::variant kvxChangePin(const OptionalText& oldPin, const OptionalText& newPin,
                             const Callback& success, const Callback& error);
    FB::variant kvxUnblockPin(const OptionalText& soPin, const OptionalText& newPin,
                              const Callback& success, const Callback& error);

    // Enrollment: certificates on the token, key pairs by algorithm, certificate requests.
    FB::variant kvxListCertificates(const Callback& success, const Callback& error);
    FB::variant kvxGetCertificate(const std::string& id, const Callback& success,
                                  const Callback& error);
    FB::variant kvxImportCertificate(const std::string& certificate, const Callback& success,
                                     const Callback& error);
    FB::variant kvxRemoveCertificate(const std::string& id, const Callback& success,
                                     const Callback& error);
    FB::variant kvxGenerateKeyPair(const std::string& name, const std::string& algorithm,
                                   const OptionalText& parameterSet, const OptionalText& pin,
                                   const Callback& success, const Callback& error);
    FB::variant kvxCreateRequest(const std::string& name, const FB::variant& subject,
                                 const std::optional<FB::variant>& extensions,
                                 const OptionalText& pin, const Callback& success,
                                 const Callback& error);

    // CMS signatures on the token, their check, and hashing in pieces.
    FB::variant kvxSignCms(const std::string& name, const std::string& data,
                           const std::optional<FB::variant>& options, const OptionalText& pin,
                           const Callback& success, const Callback& error);
    FB::variant kvxCoSignCms(const std::string& name, const std::string& signedData,
                             const std::optional<FB::variant>& options, const OptionalText& pin,
                             const Callback& success, const Callback& error);
    FB::variant kvxVerifyCms(const std::string& signedData, const OptionalText& data,
                             const std::optional<FB::variant>& options, const Callback& success,
                             const Callback& error);
    FB::variant kvxHashBegin(const std::string& algorithm, const Callback& success,
                             const Callback& error);
    FB::variant kvxHashUpdate(std::int32_t session, const std::string& data,
                              const Callback& success, const Callback& error);
    FB::variant kvxHashFinish(std::int32_t session, const Callback& success, const Callback& error);

    // The plug-in object; FB::script_error "The plugin is invalid" once it is gone.
    std::shared_ptr<kestrova> getPlugin() const;

private:
    // Whether a call's work holds a secret (a PIN, key material), which its worker wipes from
    // its stack once the work is done; direct calls are wiped by the member table.
    enum class Holds { nothing, secret };

    // Runs the work here without a success callback, else starts it on a worker thread and
    // answers 0. Failures become their codes.
    FB::variant call(Work work, const Callback& success, const Callback& error,
                     Holds holds = Holds::nothing);
    FB::variant callMethod(Work work, Holds holds, const Callback& success, const Callback& error);
    // The body of a worker thread: the result to the success callback, an Exception's code
    // text to the error callback, both queued for the main thread.
    void runAsync(const Work& work, Holds holds, const FB::JSObjectPtr& success,
                  const Callback& error);

    // What the PIN-entry program shows for a login: the display text and the asking site.
    std::string pinText(const std::string& displayText) const;

    FB::variant doIsTokenPresentAndOK();
    FB::variant doIsUserLoggedIn();
    FB::variant doUserLoginDlg(const std::string& pin);
    FB::variant doLogout();
    FB::variant doSign(const std::string& name, const std::string& data, const std::string& pin);
    FB::variant doHashSign(const std::string& name, const std::string& data,
                           const std::string& pin);
    FB::variant doGenerateKeyPair(const std::string& name, const std::string& pin);
    FB::variant doDestroyContainer(const std::string& name, const std::string& pin);
    FB::variant doGetNumberOfContainers();
    FB::variant doContainerName(std::int32_t index);
    FB::variant doPublicKey(const std::string& name);
    FB::variant doRepair(const std::string& scrambledKey, const std::string& hash);
    FB::variant doMakeSessionKey(const std::string& name, const std::string& publicKey,
                                 const std::string& ukm, const std::string& pin);
    FB::variant doGetDeviceID();
    FB::variant doImportCertificate(const std::string& name, const std::string& certificate);
    FB::variant doListCertificates();
    FB::variant doGetCertificate(const std::string& id);
    FB::variant doStoreCertificate(const std::string& certificate);
    FB::variant doRemoveCertificate(const std::string& id);
    FB::variant doGenerateKeyPairOf(const std::string& name, const std::string& algorithm,
                                    const std::string& parameterSet, const std::string& pin);
    FB::variant doCreateRequest(const std::string& name, const RequestInput& input,
                                const std::string& pin);
    FB::variant doSignCms(const std::string& name, const std::string& data,
                          const CmsOptions& options, const std::string& pin);
    FB::variant doCoSignCms(const std::string& name, const std::string& signedData,
                            const CmsOptions& options, const std::string& pin);
    FB::variant doVerifyCms(const std::string& signedData, const std::string& data,
                            const CmsOptions& options);
    FB::variant doHashBegin(const std::string& algorithm);
    FB::variant doHashUpdate(std::int32_t session, const std::string& data);
    FB::variant doHashFinish(std::int32_t session);
    // Runs the work with what read() makes of the page's values, read here on the browser's
    // thread (where page objects can be read); what is wrong with them reaches the page as the
    // call's failure, in either mode.
    template <class Input>
    FB::variant callReading(const std::function<Input()>& read,
                            std::function<FB::variant(const Input&)> work, const Callback& success,
                            const Callback& error, Holds holds) {
        std::shared_ptr<const Input> input;
        std::exception_ptr unreadable;
        try {
            input = std::make_shared<const Input>(read());
        } catch (const Exception&) {
            unreadable = std::current_exception();
        }
        return call(
            [input, unreadable, work = std::move(work)] {
                if (unreadable)
                    std::rethrow_exception(unreadable);
                return work(*input);
            },
            success, error, holds);
    }

    FB::variant doChangePin(const std::string& oldPin, const std::string& newPin);
    FB::variant doUnblockPin(const std::string& soPin, const std::string& newPin);

    std::weak_ptr<kestrova> m_plugin;
    std::shared_ptr<FB::BrowserHost> m_host;
    // Asked once, on the main thread where every face can answer; worker threads read it.
    const std::string m_site;
    Pkcs11* m_pkcs11;
    // The element's; it ends a PIN entry still open when the element goes.
    std::shared_ptr<PinEntryAbort> m_pinEntry;
    // Replaced by a listing that may run on a worker while the main thread reads a name.
    std::mutex m_containerNamesMutex;
    std::vector<std::string> m_containerNames;
    // The element's hashing sessions, by the number the page holds.
    std::mutex m_hashSessionsMutex;
    std::map<std::int32_t, std::unique_ptr<gost::HashSession>> m_hashSessions;
    std::int32_t m_nextHashSession = 1;
};
