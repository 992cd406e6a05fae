/*
 * Builds and signs a PKCS#10 request for a GOST key. buildRequest checks the key and the requested
 * extensions first, writes the CertificationRequestInfo with one Builder, hands its DER to the
 * caller's signer, and only then wraps those exact bytes, the signature algorithm and the
 * signature in the outer SEQUENCE. Each extension's value is built in a Builder of its own, so
 * that its DER can be carried inside an OCTET STRING.
 */
#include "Request.h"

#include "OidTable.h"
#include "Strings.h"

namespace der {

namespace {

// Critical is written only when true, because DER leaves out a BOOLEAN that equals its DEFAULT of
// FALSE.
void writeExtension(Builder& out, const char* oid, bool critical, const Bytes& value) {
    out.add(kSequence, [&] {
        out.addOid(oid);
        if (critical)
            out.addBoolean(true);
        out.addOctetString(value);
    });
}

// The value of one extension: what `contents` writes, as one DER element.
template <class Contents> Bytes extensionValue(Builder& parent, Contents&& contents) {
    Builder value;
    contents(value);
    Bytes bytes;
    // A failure inside the nested builder cannot be returned from the lambda, so it is handed to
    // the parent builder with fail.
    if (const Error e = value.finish(bytes); e != Error::None)
        parent.fail(e);
    return bytes;
}

void writeExtensions(Builder& out, const RequestedExtensions& x) {
    out.add(kSequence, [&] {
        if (x.keyUsage)
            writeExtension(out, oid::kKeyUsage, true,
                           extensionValue(out, [&](Builder& b) { b.addNamedBits(x.keyUsage); }));
        if (!x.extendedKeyUsage.empty())
            writeExtension(out, oid::kExtendedKeyUsage, false, extensionValue(out, [&](Builder& b) {
                               b.add(kSequence, [&] {
                                   for (const std::string& purpose : x.extendedKeyUsage)
                                       b.addOid(purpose);
                               });
                           }));
        if (!x.subjectSignTool.empty())
            writeExtension(out, oid::kSubjectSignTool, false, extensionValue(out, [&](Builder& b) {
                               b.addString(kUtf8String, x.subjectSignTool);
                           }));
        if (!x.certificatePolicies.empty())
            writeExtension(out, oid::kCertificatePolicies, false,
                           extensionValue(out, [&](Builder& b) {
                               b.add(kSequence, [&] {
                                   for (const std::string& policy : x.certificatePolicies)
                                       b.add(kSequence, [&] { b.addOid(policy); });
                               });
                           }));
    });
}

Error checkExtensions(const RequestedExtensions& x) {
    // Bits 0 to 8 run from digitalSignature to decipherOnly; any higher bit, such as 0x200, makes
    // the shift non-zero.
    if (x.keyUsage >> 9)
        return Error::BadExtension;
    // The limit counts characters, not bytes, so a Cyrillic tool name of 200 letters passes even
    // though its UTF-8 is longer.
    if (characterCount(x.subjectSignTool) > 200)
        return Error::ValueTooLong;
    return Error::None;
}

bool asksForAny(const RequestedExtensions& x) {
    return x.keyUsage || !x.extendedKeyUsage.empty() || !x.subjectSignTool.empty() ||
           !x.certificatePolicies.empty();
}

} // namespace

Error buildRequest(const Name& subject, const GostPublicKey& key,
                   const RequestedExtensions& extensions, const RequestSigner& sign, Bytes& der) {
    if (const Error e = checkPublicKey(key); e != Error::None)
        return e;
    if (const Error e = checkExtensions(extensions); e != Error::None)
        return e;
    Builder info;
    info.add(kSequence, [&] {
        info.addUnsigned(0); // version 1
        writeName(info, subject);
        writeSubjectPublicKeyInfo(info, key);
        // The [0] attributes element is written even when nothing is asked for, because PKCS#10
        // cannot leave it out; it then stays empty and holds no extensionRequest.
        info.add(contextTag(0, true), [&] {
            if (!asksForAny(extensions))
                return;
            info.add(kSequence, [&] {
                info.addOid(oid::kExtensionRequest);
                info.addSetOf([&] { writeExtensions(info, extensions); });
            });
        });
    });
    Bytes toBeSigned;
    if (const Error e = info.finish(toBeSigned); e != Error::None)
        return e;

    Bytes r, s;
    const std::size_t size = keySize(key.algorithm);
    // The signer runs only after every check has passed. A missing signer, a false return or a
    // half whose length is not keySize each give SigningFailed.
    if (!sign || !sign(toBeSigned, r, s) || r.size() != size || s.size() != size)
        return Error::SigningFailed;
    Builder request;
    request.add(kSequence, [&] {
        // The signed bytes go in unchanged through addEncoded, so the signature covers exactly
        // what the request carries.
        request.addEncoded(toBeSigned);
        request.add(kSequence, [&] { request.addOid(signatureAlgorithmOid(key.algorithm)); });
        request.addBitString(signatureValue(r, s));
    });
    return request.finish(der);
}

} // namespace der
