// The Token operations on certificates as token objects, found by their DER rather than by a
// container name, so that certificates stored by other programs are seen too.
#include "Exception.h"
#include "Pkcs11Call.h"
#include "Token.h"

namespace {

// Token objects of the X.509 certificate class; with the value, the ones holding that DER.
void addCertificateSearch(Template& t, const Bytes* value) {
    addAttribute<CKA_TOKEN>(t, CK_TRUE);
    addAttribute<CKA_CLASS>(t, CKO_CERTIFICATE);
    addAttribute<CKA_CERTIFICATE_TYPE>(t, CKC_X_509);
    if (value)
        addValue(t, *value);
}

} // namespace

std::vector<Token::StoredCertificate> Token::listCertificates() {
    Template t;
    addCertificateSearch(t, nullptr);
    std::vector<StoredCertificate> certificates;
    for (CK_OBJECT_HANDLE object : findObjects(t))
        certificates.push_back({findAttributeValue(CKA_ID, object).value_or(Bytes()),
                                getAttributeValue(CKA_VALUE, object)});
    return certificates;
}

std::vector<Token::ContainerKey> Token::getContainerKeys() {
    std::vector<ContainerKey> keys;
    for (const std::string& name : getContainers())
        keys.push_back({name, getPublicKey(name)});
    return keys;
}

void Token::storeCertificate(const NewCertificate& certificate) {
    Template sameValue;
    addCertificateSearch(sameValue, &certificate.value);
    if (!findObjects(sameValue).empty())
        throw Exception(-21, "storeCertificate");
    // A container holds one certificate, which the container's other operations find by name.
    if (!certificate.container.empty()) {
        KvwTemplate sameContainer(CKO_CERTIFICATE, certificate.container);
        if (!findObjects(sameContainer).empty())
            throw Exception(-21, "storeCertificate");
    }

    Template t;
    addCertificateSearch(t, &certificate.value);
    addAttribute<CKA_PRIVATE>(t, CK_FALSE);
    addLabel(t);
    addId(t, certificate.container);
    addAttribute<CKA_SUBJECT>(t, certificate.subject);
    addAttribute<CKA_ISSUER>(t, certificate.issuer);
    addAttribute<CKA_SERIAL_NUMBER>(t, certificate.serialNumber);
    CK_OBJECT_HANDLE created = CK_INVALID_HANDLE;
    pkcs11Call("C_CreateObject", functionList->C_CreateObject, session, t.ckAttributes(), t.count(),
               &created);
}

void Token::removeCertificate(const Bytes& value) {
    Template t;
    addCertificateSearch(t, &value);
    const std::vector<CK_OBJECT_HANDLE> found = findObjects(t);
    if (found.empty())
        throw Exception(-20, "removeCertificate");
    for (CK_OBJECT_HANDLE object : found)
        pkcs11Call("C_DestroyObject", functionList->C_DestroyObject, session, object);
}
