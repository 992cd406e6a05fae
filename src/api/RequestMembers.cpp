// Enrollment: a container's key pair of the algorithm the page names, and a PKCS#10 request for
// it that the token signs, to send to a certification authority.
#include "Encodings.h"
#include "Exception.h"
#include "GostKey.h"
#include "KeyNames.h"
#include "Oid.h"
#include "Pem.h"
#include "Pkcs11.h"
#include "RequiredText.h"
#include "Token.h"
#include "TokenSigner.h"
#include "kestrova.h"
#include "kestrovaAPI.h"

namespace {

std::string dottedOf(const std::vector<unsigned char>& encodedOid) {
    std::string dotted;
    if (encodedOid.size() < 2 ||
        der::oidToText(encodedOid.data() + 2, encodedOid.size() - 2, dotted) != der::Error::None)
        throw Exception(-25, "dottedOf");
    return dotted;
}

// A key the DER layer cannot write is the token's kind of key, and a signature of the wrong
// size the token's fault; anything else is in what the page asked for.
std::int32_t failureOf(der::Error error) {
    switch (error) {
    case der::Error::BadPublicKey:
    case der::Error::UnknownParameterSet:
        return -25;
    case der::Error::SigningFailed:
        return -53;
    default:
        return -24;
    }
}

} // namespace

FB::variant kestrovaAPI::doGenerateKeyPairOf(const std::string& name, const std::string& algorithm,
                                             const std::string& parameterSet,
                                             const std::string& pin) {
    requireText(name, "doGenerateKeyPairOf");
    const KeyKind kind = keyKindNamed(algorithm, parameterSet);
    const std::shared_ptr<kestrova> plugin = getPlugin();
    const std::unique_ptr<Token> token = m_pkcs11->getToken(m_pinEntry.get());
    token->login(2, pinText(containerDisplayName(name)), pin);
    Bytes value = token->generateContainer(name, kind);
    token->close();
    // Each coordinate most significant byte first, as the page reads public keys.
    reverseHalves(value);
    return bytesToHex(value);
}

FB::variant kestrovaAPI::doCreateRequest(const std::string& name, const RequestInput& input,
                                         const std::string& pin) {
    requireText(name, "doCreateRequest");
    const std::shared_ptr<kestrova> plugin = getPlugin();
    const std::unique_ptr<Token> token = m_pkcs11->getToken(m_pinEntry.get());
    // The key is looked up before the PIN is asked, so a wrong name costs the user nothing.
    const KeyKind kind = token->getKeyAlgorithm(name);
    const der::GostPublicKey key{derAlgorithmOf(kind.algorithm), dottedOf(kind.parameterSet),
                                 token->getPublicKey(name)};
    // So is what the request asks for.
    Bytes request;
    const der::Error checked =
        der::buildRequest(input.subject, key, input.extensions, refuseToSign, request);
    if (checked != der::Error::SigningFailed)
        throw Exception(failureOf(checked), "doCreateRequest");
    token->login(1, pinText(containerDisplayName(name)), pin);
    const der::Error error =
        der::buildRequest(input.subject, key, input.extensions, tokenSigner(*token, name), request);
    token->close();
    if (error != der::Error::None)
        throw Exception(failureOf(error), "doCreateRequest");
    return FB::VariantMap{{"pem", der::toPem(request, "CERTIFICATE REQUEST")},
                          {"der", der::toBase64(request)}};
}
