/*
 * Exposes the plug-in's token operations to the page. The constructor registers each scripting
 * name against a member. Each member copies its arguments into a lambda over its do-member and
 * hands it to call, or to callReading when page objects must be read first. call runs the work at
 * once or, given a success callback, on a worker, so do-members may run off the browser's thread.
 * That is why the container names and hash sessions sit behind mutexes and the site is read only
 * once, here.
 */
#include "kestrovaAPI.h"

#include "BrowserHost.h"
#include "Encodings.h"
#include "Exception.h"
#include "FactoryBase.h"
#include "ProcessPkcs11.h"
#include "SecretText.h"
#include "kestrova.h"

#include <exception>

// plugin is dereferenced without a check, so it must not be null; a null host only leaves m_site
// empty. Members initialize in declaration order, so m_site is set before anything can read it.
// The PKCS#11 module is the process's, reached through a reference, and this object keeps only a
// pointer to it.
kestrovaAPI::kestrovaAPI(const std::shared_ptr<kestrova>& plugin,
                         const std::shared_ptr<FB::BrowserHost>& host)
    : m_plugin(plugin), m_host(host), m_site(host ? host->GetPageOrigin() : std::string()),
      m_pkcs11(&openProcessPkcs11(plugin->GetFSPath())), m_pinEntry(plugin->pinEntry()) {
    // version is registered both as a property and as the get_version method, so the page can read
    // it either way.
    RegisterProperty("version", FB::make_property(this, &kestrovaAPI::get_version));
    RegisterMethod("get_version", FB::make_method(this, &kestrovaAPI::get_version));
    RegisterMethod("kvwIsTokenPresentAndOK",
                   FB::make_method(this, &kestrovaAPI::kvwIsTokenPresentAndOK));
    RegisterMethod("kvwIsUserLoggedIn", FB::make_method(this, &kestrovaAPI::kvwIsUserLoggedIn));
    RegisterSecretMethod("kvwUserLoginDlg", FB::make_method(this, &kestrovaAPI::kvwUserLoginDlg));
    RegisterMethod("kvwLogout", FB::make_method(this, &kestrovaAPI::kvwLogout));
    RegisterSecretMethod("kvwSign", FB::make_method(this, &kestrovaAPI::kvwSign));
    RegisterSecretMethod("kvwHashSign", FB::make_method(this, &kestrovaAPI::kvwHashSign));
    RegisterSecretMethod("kvwGenKeyPair", FB::make_method(this, &kestrovaAPI::kvwGenKeyPair));
    RegisterSecretMethod("kvwDestroyContainer",
                         FB::make_method(this, &kestrovaAPI::kvwDestroyContainer));
    RegisterMethod("kvwGetNumberOfContainers",
                   FB::make_method(this, &kestrovaAPI::kvwGetNumberOfContainers));
    RegisterMethod("kvwGetContainerName", FB::make_method(this, &kestrovaAPI::kvwGetContainerName));
    RegisterMethod("kvwGetPublicKey", FB::make_method(this, &kestrovaAPI::kvwGetPublicKey));
    RegisterSecretMethod("kvwRepair", FB::make_method(this, &kestrovaAPI::kvwRepair));
    RegisterSecretMethod("kvwMakeSessionKey",
                         FB::make_method(this, &kestrovaAPI::kvwMakeSessionKey));
    RegisterMethod("kvwGetDeviceID", FB::make_method(this, &kestrovaAPI::kvwGetDeviceID));
    RegisterMethod("kvwImportCertificate",
                   FB::make_method(this, &kestrovaAPI::kvwImportCertificate));

    // The kvx names follow the same split: PIN changes, key generation, requests and CMS signing
    // are secret, while listing, certificate storage, verification and hashing are plain. A new
    // member that takes a PIN needs both RegisterSecretMethod and Holds::secret, because direct
    // calls rely on the registration and worker calls on the Holds value.
    RegisterSecretMethod("kvxChangePin", FB::make_method(this, &kestrovaAPI::kvxChangePin));
    RegisterSecretMethod("kvxUnblockPin", FB::make_method(this, &kestrovaAPI::kvxUnblockPin));
    RegisterMethod("kvxListCertificates", FB::make_method(this, &kestrovaAPI::kvxListCertificates));
    RegisterMethod("kvxGetCertificate", FB::make_method(this, &kestrovaAPI::kvxGetCertificate));
    // Separate from kvwImportCertificate: this one passes only the certificate, to
    // doStoreCertificate, while the kvw entry also takes a container name.
    RegisterMethod("kvxImportCertificate",
                   FB::make_method(this, &kestrovaAPI::kvxImportCertificate));
    RegisterMethod("kvxRemoveCertificate",
                   FB::make_method(this, &kestrovaAPI::kvxRemoveCertificate));
    RegisterSecretMethod("kvxGenerateKeyPair",
                         FB::make_method(this, &kestrovaAPI::kvxGenerateKeyPair));
    RegisterSecretMethod("kvxCreateRequest", FB::make_method(this, &kestrovaAPI::kvxCreateRequest));
    RegisterSecretMethod("kvxSignCms", FB::make_method(this, &kestrovaAPI::kvxSignCms));
    RegisterSecretMethod("kvxCoSignCms", FB::make_method(this, &kestrovaAPI::kvxCoSignCms));
    RegisterMethod("kvxVerifyCms", FB::make_method(this, &kestrovaAPI::kvxVerifyCms));
    RegisterMethod("kvxHashBegin", FB::make_method(this, &kestrovaAPI::kvxHashBegin));
    RegisterMethod("kvxHashUpdate", FB::make_method(this, &kestrovaAPI::kvxHashUpdate));
    RegisterMethod("kvxHashFinish", FB::make_method(this, &kestrovaAPI::kvxHashFinish));
}

kestrovaAPI::~kestrovaAPI() = default;

std::string kestrovaAPI::get_version() const {
    return FB::pluginIdentity().version;
}

std::shared_ptr<kestrova> kestrovaAPI::getPlugin() const {
    // The plug-in is held only weakly, so work that runs after the element is gone fails with a
    // script error instead of reaching a destroyed object.
    std::shared_ptr<kestrova> plugin = m_plugin.lock();
    if (!plugin)
        throw FB::script_error("The plugin is invalid");
    return plugin;
}

// Uses the site captured at construction instead of asking the host, so it works from a worker
// thread.
std::string kestrovaAPI::pinText(const std::string& displayText) const {
    return pinRequestText(displayText, m_site);
}

// Each method binds its member to copies of its arguments; a PIN or key is copied as a
// SecretText, wiped with the work. The methods that take or ask for a PIN or handle key
// material are registered as secret methods and their work marked as holding a secret, so
// what their calls leave on the stack is wiped.

FB::variant kestrovaAPI::kvwIsTokenPresentAndOK(const Callback& success, const Callback& error) {
    // Captures only this, so the work relies on this object still being alive when it runs.
    return call([this] { return doIsTokenPresentAndOK(); }, success, error);
}

FB::variant kestrovaAPI::kvwIsUserLoggedIn(const Callback& success, const Callback& error) {
    return call([this] { return doIsUserLoggedIn(); }, success, error);
}

FB::variant kestrovaAPI::kvwUserLoginDlg(const OptionalText& pin, const Callback& success,
                                         const Callback& error) {
    // An absent PIN and an empty one both become empty text, so doUserLoginDlg cannot tell them
    // apart. The copy into SecretText is made before call, so the lambda captures the wiped type
    // and never the page's optional.
    const SecretText p(pin.value_or(std::string()));
    // Holds::secret covers the worker path and the secret registration covers the direct one, so
    // both are needed.
    return call([this, p] { return doUserLoginDlg(p.text()); }, success, error, Holds::secret);
}

FB::variant kestrovaAPI::kvwLogout(const Callback& success, const Callback& error) {
    return call([this] { return doLogout(); }, success, error);
}

FB::variant kestrovaAPI::kvwSign(const std::string& name, const std::string& data,
                                 const OptionalText& pin, const Callback& success,
                                 const Callback& error) {
    const SecretText p(pin.value_or(std::string()));
    // name and data are captured as plain strings; only the PIN is held as SecretText.
    return call([this, name, data, p] { return doSign(name, data, p.text()); }, success, error,
                Holds::secret);
}

FB::variant kestrovaAPI::kvwHashSign(const std::string& name, const std::string& data,
                                     const OptionalText& pin, const Callback& success,
                                     const Callback& error) {
    const SecretText p(pin.value_or(std::string()));
    return call([this, name, data, p] { return doHashSign(name, data, p.text()); }, success, error,
                Holds::secret);
}

FB::variant kestrovaAPI::kvwGenKeyPair(const std::string& name, const OptionalText& pin,
                                       const Callback& success, const Callback& error) {
    const SecretText p(pin.value_or(std::string()));
    return call([this, name, p] { return doGenerateKeyPair(name, p.text()); }, success, error,
                Holds::secret);
}

FB::variant kestrovaAPI::kvwDestroyContainer(const std::string& name, const OptionalText& pin,
                                             const Callback& success, const Callback& error) {
    const SecretText p(pin.value_or(std::string()));
    return call([this, name, p] { return doDestroyContainer(name, p.text()); }, success, error,
                Holds::secret);
}

FB::variant kestrovaAPI::kvwGetNumberOfContainers(const Callback& success, const Callback& error) {
    return call([this] { return doGetNumberOfContainers(); }, success, error);
}

FB::variant kestrovaAPI::kvwGetContainerName(std::int32_t index, const Callback& success,
                                             const Callback& error) {
    // index is passed through as given; no range check is made here.
    return call([this, index] { return doContainerName(index); }, success, error);
}

FB::variant kestrovaAPI::kvwGetPublicKey(const std::string& name, const Callback& success,
                                         const Callback& error) {
    return call([this, name] { return doPublicKey(name); }, success, error);
}

FB::variant kestrovaAPI::kvwRepair(const std::string& scrambledKey, const std::string& hash,
                                   const Callback& success, const Callback& error) {
    // The key argument is required, unlike the optional PINs, so it is copied straight into
    // SecretText; the hash travels as a plain string.
    const SecretText key(scrambledKey);
    return call([this, key, hash] { return doRepair(key.text(), hash); }, success, error,
                Holds::secret);
}

FB::variant kestrovaAPI::kvwMakeSessionKey(const std::string& name, const std::string& publicKey,
                                           const std::string& ukm, const OptionalText& pin,
                                           const Callback& success, const Callback& error) {
    const SecretText p(pin.value_or(std::string()));
    // The peer's public key and ukm are plain copies; only the PIN is held as SecretText, and the
    // whole work is marked secret.
    return call([this, name, publicKey, ukm,
                 p] { return doMakeSessionKey(name, publicKey, ukm, p.text()); },
                success, error, Holds::secret);
}

FB::variant kestrovaAPI::kvwGetDeviceID(const Callback& success, const Callback& error) {
    return call([this] { return doGetDeviceID(); }, success, error);
}

FB::variant kestrovaAPI::kvwImportCertificate(const std::string& name,
                                              const std::string& certificate,
                                              const Callback& success, const Callback& error) {
    // Registered and run as non-secret: neither the name nor the certificate is wrapped as a
    // secret.
    return call([this, name, certificate] { return doImportCertificate(name, certificate); },
                success, error);
}

FB::variant kestrovaAPI::kvxListCertificates(const Callback& success, const Callback& error) {
    return call([this] { return doListCertificates(); }, success, error);
}

FB::variant kestrovaAPI::kvxGetCertificate(const std::string& id, const Callback& success,
                                           const Callback& error) {
    return call([this, id] { return doGetCertificate(id); }, success, error);
}

FB::variant kestrovaAPI::kvxImportCertificate(const std::string& certificate,
                                              const Callback& success, const Callback& error) {
    return call([this, certificate] { return doStoreCertificate(certificate); }, success, error);
}

FB::variant kestrovaAPI::kvxRemoveCertificate(const std::string& id, const Callback& success,
                                              const Callback& error) {
    return call([this, id] { return doRemoveCertificate(id); }, success, error);
}

FB::variant kestrovaAPI::kvxGenerateKeyPair(const std::string& name, const std::string& algorithm,
                                            const OptionalText& parameterSet,
                                            const OptionalText& pin, const Callback& success,
                                            const Callback& error) {
    const SecretText p(pin.value_or(std::string()));
    // An absent parameter set becomes empty text. It is captured by value through an init-capture
    // because parameterSet is a reference that a worker could outlive.
    return call([this, name, algorithm, set = parameterSet.value_or(std::string()),
                 p] { return doGenerateKeyPairOf(name, algorithm, set, p.text()); },
                success, error, Holds::secret);
}

FB::variant kestrovaAPI::kvxCreateRequest(const std::string& name, const FB::variant& subject,
                                          const std::optional<FB::variant>& extensions,
                                          const OptionalText& pin, const Callback& success,
                                          const Callback& error) {
    const SecretText p(pin.value_or(std::string()));
    // The read lambda may capture by reference because callReading runs it on this thread before
    // returning, so page objects are never touched from a worker. The work lambda captures by
    // value because it may run later.
    return callReading<RequestInput>([&] { return readRequestInput(subject, extensions); },
                                     [this, name, p](const RequestInput& input) {
                                         return doCreateRequest(name, input, p.text());
                                     },
                                     success, error, Holds::secret);
}

FB::variant kestrovaAPI::kvxSignCms(const std::string& name, const std::string& data,
                                    const std::optional<FB::variant>& options,
                                    const OptionalText& pin, const Callback& success,
                                    const Callback& error) {
    const SecretText p(pin.value_or(std::string()));
    // Passes false to readCmsOptions; co-signing passes true, and that is the only difference in
    // how the page's options are read.
    return callReading<CmsOptions>(
        [&] { return readCmsOptions(options, false); },
        [this, name, data, p](const CmsOptions& o) { return doSignCms(name, data, o, p.text()); },
        success, error, Holds::secret);
}

FB::variant kestrovaAPI::kvxCoSignCms(const std::string& name, const std::string& signedData,
                                      const std::optional<FB::variant>& options,
                                      const OptionalText& pin, const Callback& success,
                                      const Callback& error) {
    const SecretText p(pin.value_or(std::string()));
    return callReading<CmsOptions>([&] { return readCmsOptions(options, true); },
                                   [this, name, signedData, p](const CmsOptions& o) {
                                       return doCoSignCms(name, signedData, o, p.text());
                                   },
                                   success, error, Holds::secret);
}

FB::variant kestrovaAPI::kvxVerifyCms(const std::string& signedData, const OptionalText& data,
                                      const std::optional<FB::variant>& options,
                                      const Callback& success, const Callback& error) {
    // Verification holds no secret, so Holds::nothing is given where the other callReading users
    // give secret; callReading has no default for it. An absent data argument becomes empty text,
    // the same as empty data from the page.
    return callReading<CmsOptions>(
        [&] { return readCmsOptions(options, false); },
        [this, signedData, d = data.value_or(std::string())](const CmsOptions& o) {
            return doVerifyCms(signedData, d, o);
        },
        success, error, Holds::nothing);
}

FB::variant kestrovaAPI::kvxHashBegin(const std::string& algorithm, const Callback& success,
                                      const Callback& error) {
    // The number the page later passes to kvxHashUpdate and kvxHashFinish is whatever doHashBegin
    // returns. Sessions live in m_hashSessions behind its mutex, since these calls may run on
    // different workers.
    return call([this, algorithm] { return doHashBegin(algorithm); }, success, error);
}

FB::variant kestrovaAPI::kvxHashUpdate(std::int32_t session, const std::string& data,
                                       const Callback& success, const Callback& error) {
    // data is copied into the lambda, so a worker hashing one piece does not depend on the page's
    // string.
    return call([this, session, data] { return doHashUpdate(session, data); }, success, error);
}

FB::variant kestrovaAPI::kvxHashFinish(std::int32_t session, const Callback& success,
                                       const Callback& error) {
    return call([this, session] { return doHashFinish(session); }, success, error);
}
