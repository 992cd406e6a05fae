/*
 * Turns a token's stored certificates into the objects a page reads. certificateObject first fills
 * the members every certificate gets: the identifier from certificateId, the base64 DER, a null
 * container and "readable" false. Only when the DER parses does it add the parsed fields. Those
 * fields come from helpers that turn names into attribute lists, key-usage bits into names, and
 * the parsed key into a matching container. An unreadable certificate therefore still has an
 * identifier and can be returned.
 */
#include "CertificateView.h"

#include "Certificate.h"
#include "Encodings.h"
#include "KeyNames.h"
#include "Pem.h"
#include "Streebog.h"

namespace {

// One map per attribute, in the order the name's attributes come, with type, oid and value copied
// as they are.
FB::VariantList attributeList(const der::Name& name) {
    FB::VariantList list;
    for (const der::NameAttribute& attribute : name.attributes())
        list.push_back(FB::VariantMap{
            {"type", attribute.type}, {"oid", attribute.oid}, {"value", attribute.value}});
    return list;
}

// Bit i of bits gives the name at index i of der::kKeyUsageNames. For example, bits 0b101 gives
// the names at indexes 0 and 2. Set bits past the end of the table add nothing.
FB::VariantList keyUsageNames(unsigned bits) {
    FB::VariantList names;
    for (unsigned bit = 0; bit < std::size(der::kKeyUsageNames); ++bit)
        if (bits & (1u << bit))
            names.push_back(std::string(der::kKeyUsageNames[bit]));
    return names;
}

// A container matches only when both tests pass: the certificate's CKA_ID holds exactly the bytes
// of the container's name, and the certificate carries the container's public key. The first match
// in the list wins, and no match gives null.
FB::variant containerOf(const Token::StoredCertificate& stored, const der::Certificate& parsed,
                        const std::vector<Token::ContainerKey>& containers) {
    for (const Token::ContainerKey& key : containers)
        if (Bytes(key.name.begin(), key.name.end()) == stored.id &&
            key.publicKey == parsed.publicKey)
            return key.name;
    return FB::variant(FB::variant_detail::null());
}

} // namespace

std::string certificateId(const Bytes& der) {
    // The digest covers the whole DER, so the same certificate gets the same identifier whichever
    // token or slot holds it.
    const gost::Digest256 digest = gost::streebog256(der.data(), der.size());
    return bytesToHex(Bytes(digest.begin(), digest.end()));
}

FB::VariantMap certificateObject(const Token::StoredCertificate& certificate,
                                 const std::vector<Token::ContainerKey>& containers) {
    FB::VariantMap object{{"id", certificateId(certificate.value)},
                          {"certificate", der::toBase64(certificate.value)},
                          {"container", FB::variant(FB::variant_detail::null())},
                          {"readable", false}};
    der::Certificate parsed;
    if (der::parseCertificate(certificate.value.data(), certificate.value.size(), parsed) !=
        der::Error::None)
        return object;
    object["readable"] = true;
    // The container is looked up only after parsing, because the match compares the parsed public
    // key.
    object["container"] = containerOf(certificate, parsed, containers);
    object["subject"] = der::nameToText(parsed.subject);
    object["subjectAttributes"] = attributeList(parsed.subject);
    object["issuer"] = der::nameToText(parsed.issuer);
    object["issuerAttributes"] = attributeList(parsed.issuer);
    object["serialNumber"] = parsed.serialHex;
    object["notBefore"] = parsed.notBefore;
    object["notAfter"] = parsed.notAfter;
    // Both names are empty for an algorithm missing from the page's table, while the dotted
    // identifiers are always given.
    object["keyAlgorithm"] = algorithmNameOf(parsed.publicKeyAlgorithm);
    object["keyAlgorithmOid"] = parsed.publicKeyAlgorithm;
    object["parameterSet"] = parameterSetName(parsed.publicKeyAlgorithm, parsed.parameterSet);
    object["parameterSetOid"] = parsed.parameterSet;
    // "keyUsage" is left out when the extension is missing, but "extendedKeyUsage" is always set,
    // as an empty list if need be.
    if (parsed.hasKeyUsage)
        object["keyUsage"] = keyUsageNames(parsed.keyUsage);
    FB::VariantList purposes;
    for (const std::string& purpose : parsed.extendedKeyUsage)
        purposes.push_back(purpose);
    object["extendedKeyUsage"] = purposes;
    return object;
}
