// Certificates on the token: listed with their fields, read, stored beside the key they
// certify, removed. They are public objects, so none of these asks for a PIN.
#include "Certificate.h"
#include "CertificateView.h"
#include "Exception.h"
#include "Pem.h"
#include "Pkcs11.h"
#include "RequiredText.h"
#include "Token.h"
#include "kestrova.h"
#include "kestrovaAPI.h"

namespace {

constexpr std::int32_t badCertificate = -22;

// The DER of a certificate the page gives as base64 or PEM; -22 unless it reads as one.
Bytes certificateDer(const std::string& text, der::Certificate& parsed) {
    // parsed is filled as well, and the caller uses its public key to find the key container the
    // certificate belongs to.
    Bytes der;
    if (!der::fromPemOrBase64(text, "CERTIFICATE", der) ||
        der::parseCertificate(der.data(), der.size(), parsed) != der::Error::None)
        throw Exception(badCertificate, "certificateDer");
    return der;
}

// The stored certificate with this identifier; -20 when there is none.
Token::StoredCertificate certificateWithId(Token& token, const std::string& id) {
    // A linear search on the identifier derived from each certificate's value; the first match is
    // moved out.
    for (Token::StoredCertificate& certificate : token.listCertificates())
        if (certificateId(certificate.value) == id)
            return std::move(certificate);
    throw Exception(-20, "certificateWithId");
}

} // namespace

FB::variant kestrovaAPI::doListCertificates() {
    const std::shared_ptr<kestrova> plugin = getPlugin();
    const std::unique_ptr<Token> token = m_pkcs11->getToken(m_pinEntry.get());
    const std::vector<Token::ContainerKey> containers = token->getContainerKeys();
    FB::VariantList list;
    // Every certificate is turned into an object together with the token's container keys.
    for (const Token::StoredCertificate& certificate : token->listCertificates())
        list.push_back(certificateObject(certificate, containers));
    token->close();
    return list;
}

FB::variant kestrovaAPI::doGetCertificate(const std::string& id) {
    requireText(id, "doGetCertificate");
    const std::shared_ptr<kestrova> plugin = getPlugin();
    const std::unique_ptr<Token> token = m_pkcs11->getToken(m_pinEntry.get());
    const Token::StoredCertificate certificate = certificateWithId(*token, id);
    token->close();
    return der::toBase64(certificate.value);
}

FB::variant kestrovaAPI::doStoreCertificate(const std::string& certificate) {
    requireText(certificate, "doStoreCertificate");
    der::Certificate parsed;
    // The certificate is checked and split before the token is opened, so bad input fails with -22
    // without touching the token.
    const Bytes der = certificateDer(certificate, parsed);
    der::CertificateParts parts;
    der::splitCertificate(der.data(), der.size(), parts);

    const std::shared_ptr<kestrova> plugin = getPlugin();
    const std::unique_ptr<Token> token = m_pkcs11->getToken(m_pinEntry.get());
    const std::vector<Token::ContainerKey> containers = token->getContainerKeys();
    Token::NewCertificate stored{"", parts.subject.bytes(), parts.issuer.bytes(),
                                 parts.serialNumber.bytes(), der};
    // The container is the name of the key whose public key equals the certificate's; it stays
    // empty when none matches, and when several match the last wins.
    for (const Token::ContainerKey& key : containers)
        if (key.publicKey == parsed.publicKey)
            stored.container = key.name;
    token->storeCertificate(stored);
    token->close();
    // The answer is built from what was stored, the container name given as bytes, without reading
    // the token again.
    return certificateObject({Bytes(stored.container.begin(), stored.container.end()), der},
                             containers);
}

FB::variant kestrovaAPI::doRemoveCertificate(const std::string& id) {
    requireText(id, "doRemoveCertificate");
    const std::shared_ptr<kestrova> plugin = getPlugin();
    const std::unique_ptr<Token> token = m_pkcs11->getToken(m_pinEntry.get());
    // An unknown id throws -20 from certificateWithId before anything is removed.
    token->removeCertificate(certificateWithId(*token, id).value);
    token->close();
    return true;
}
