// CMS signatures (RFC 5652 SignedData) made with a container's key and its certificate on the
// token, added beside other signers, and checked in their mathematics and structure.
#include "Certificate.h"
#include "CmsInput.h"
#include "CmsSign.h"
#include "CmsVerify.h"
#include "Encodings.h"
#include "Exception.h"
#include "Pem.h"
#include "Pkcs11.h"
#include "RequiredText.h"
#include "Token.h"
#include "TokenSigner.h"
#include "kestrova.h"
#include "kestrovaAPI.h"

#include <ctime>

namespace {

// The page's code of a failure of the CMS layer.
std::int32_t failureOf(der::Error error) {
    // Each error the CMS layer can report becomes one code for the page. A missing document and a
    // digest that cannot be attached share -28, and any error not listed becomes -26.
    switch (error) {
    case der::Error::UnknownAlgorithm:
        return -25;
    case der::Error::BadDigestSize:
        return -27;
    case der::Error::DigestNotAttachable:
    case der::Error::MissingContent:
        return -28;
    case der::Error::ContentMismatch:
        return -29;
    case der::Error::SigningFailed:
        return -53;
    default:
        return -26;
    }
}

der::CmsDocument documentOf(const Bytes& bytes, const CmsOptions& options) {
    // With "digest" set, the bytes are taken as the digest itself, so the layer does not hash them
    // again.
    return options.digest ? der::CmsDocument::digest(bytes) : der::CmsDocument::content(bytes);
}

// Signed now, with the page's further certificates.
der::CmsSignerOptions signerOptionsOf(const CmsOptions& options) {
    der::CmsSignerOptions signerOptions;
    // The time is read at each call, as seconds since the epoch. signOnToken calls make twice, so
    // the two runs may get different times, and only the second run's output is kept.
    signerOptions.signingTime = static_cast<std::int64_t>(std::time(nullptr));
    signerOptions.certificates = options.certificates;
    return signerOptions;
}

std::string signatureText(const Bytes& der, const CmsOptions& options) {
    return options.pem ? der::toPem(der, "CMS") : der::toBase64(der);
}

// The container's certificate, which must carry the container's key; -20 when it has none.
Bytes signingCertificate(Token& token, const std::string& name) {
    const Bytes certificate = token.getCertificate(name);
    der::Certificate parsed;
    // A certificate that does not parse, or whose key is not the container's public key, fails
    // with -20. That stops a signature from naming a certificate that does not match its key.
    if (der::parseCertificate(certificate.data(), certificate.size(), parsed) != der::Error::None ||
        parsed.publicKey != token.getPublicKey(name))
        throw Exception(-20, "signingCertificate");
    return certificate;
}

// A signature made or added on the token: the certificate and key looked up and the input
// checked (by a signer that refuses) before the PIN is asked.
template <class Make>
Bytes signOnToken(Token& token, const std::string& name, const std::string& pinText,
                  const std::string& pin, Make make) {
    const Bytes certificate = signingCertificate(token, name);
    Bytes der;
    // This first run uses a signer that always returns false. When the certificate, document and
    // options are all good, the layer gets as far as signing and reports SigningFailed. Any other
    // result, including None, is thrown through failureOf before the PIN is ever asked.
    const der::Error checked = make(
        certificate, [](const Bytes&, Bytes&, Bytes&) { return false; }, der);
    if (checked != der::Error::SigningFailed)
        throw Exception(failureOf(checked), "signOnToken");
    // The login comes only after the dry run passed, so input the page got wrong never uses up a
    // PIN attempt.
    token.login(1, pinText, pin);
    // Same make, now with the token's signer; der receives the real signature.
    const der::Error error = make(certificate, tokenSigner(token, name), der);
    if (error != der::Error::None)
        throw Exception(failureOf(error), "signOnToken");
    return der;
}

FB::variant signerObject(const der::CmsSignerReport& signer) {
    FB::VariantMap object{
        {"signatureValid", signer.signatureValid},
        {"digestMatches", signer.digestMatches},
        {"signingCertificateMatches", signer.signingCertificateMatches},
        {"signingTime", signer.signingTime},
        {"digestAlgorithm", signer.digestAlgorithm},
        {"signatureAlgorithm", signer.signatureAlgorithm},
        {"problem",
         std::string(signer.error == der::Error::None ? "" : der::errorName(signer.error))}};
    // The certificate fields are given only when the layer found the signer's certificate DER.
    // "problem" is empty text when there was no error.
    if (!signer.certificateDer.empty()) {
        object["certificate"] = der::toBase64(signer.certificateDer);
        object["subject"] = der::nameToText(signer.certificate.subject);
        object["issuer"] = der::nameToText(signer.certificate.issuer);
        object["serialNumber"] = signer.certificate.serialHex;
    }
    return object;
}

} // namespace

FB::variant kestrovaAPI::doSignCms(const std::string& name, const std::string& data,
                                   const CmsOptions& options, const std::string& pin) {
    requireText(name, "doSignCms");
    // The document is decoded before the token is opened, so bad base64 fails with -10 without
    // touching the token.
    const Bytes document = documentBytes(data);
    const std::shared_ptr<kestrova> plugin = getPlugin();
    const std::unique_ptr<Token> token = m_pkcs11->getToken(m_pinEntry.get());
    const Bytes der =
        signOnToken(*token, name, pinText(containerDisplayName(name)), pin,
                    [&](const Bytes& certificate, const der::CmsSigner& sign, Bytes& out) {
                        return der::signCms(certificate, documentOf(document, options),
                                            options.attached, signerOptionsOf(options), sign, out);
                    });
    token->close();
    return signatureText(der, options);
}

FB::variant kestrovaAPI::doCoSignCms(const std::string& name, const std::string& signedData,
                                     const CmsOptions& options, const std::string& pin) {
    requireText(name, "doCoSignCms");
    requireText(signedData, "doCoSignCms");
    const Bytes existing = signedDataBytes(signedData);
    // Without "data" an empty CmsDocument is passed, so coSignCms has only the existing signature
    // to work from.
    const der::CmsDocument given =
        options.data ? documentOf(*options.data, options) : der::CmsDocument();
    const std::shared_ptr<kestrova> plugin = getPlugin();
    const std::unique_ptr<Token> token = m_pkcs11->getToken(m_pinEntry.get());
    const Bytes der =
        signOnToken(*token, name, pinText(containerDisplayName(name)), pin,
                    [&](const Bytes& certificate, const der::CmsSigner& sign, Bytes& out) {
                        return der::coSignCms(existing, certificate, given,
                                              signerOptionsOf(options), sign, out);
                    });
    token->close();
    return signatureText(der, options);
}

FB::variant kestrovaAPI::doVerifyCms(const std::string& signedData, const std::string& data,
                                     const CmsOptions& options) {
    requireText(signedData, "doVerifyCms");
    const Bytes signature = signedDataBytes(signedData);
    // An empty data string passes no document, so only content attached to the signature can be
    // checked.
    const Bytes document = data.empty() ? Bytes() : documentBytes(data);
    der::CmsReport report;
    const der::Error error = der::verifyCms(
        signature, data.empty() ? der::CmsDocument() : documentOf(document, options), report);
    // Only an error for the whole structure is thrown. Problems of single signers come back in
    // their objects instead.
    if (error != der::Error::None)
        throw Exception(failureOf(error), "doVerifyCms");
    FB::VariantList signers;
    // The result starts false when there are no signers, so a signature without any signer is
    // never valid. With two signers where the second's digest does not match, it ends false.
    // signingCertificateMatches does not count toward "valid".
    bool allValid = !report.signers.empty();
    for (const der::CmsSignerReport& signer : report.signers) {
        signers.push_back(signerObject(signer));
        allValid = allValid && signer.signatureValid && signer.digestMatches;
    }
    return FB::VariantMap{{"attached", report.attached},
                          {"contentType", report.contentType},
                          {"valid", allValid},
                          {"signers", signers}};
}
