/*
 * Splits a CMS SignedData into readers over the caller's bytes and reads a signer's signed
 * attributes. splitSignedData walks ContentInfo, SignedData, the encapsulated content and each
 * SignerInfo strictly in order, with each step requiring its reader to end where the structure
 * does. Elements a co-signer must copy back are kept whole, tag and length included: digest
 * algorithms, encapsulated content, certificates, CRLs, signers, issuer, serial and signed
 * attributes. readSignedAttributes then decodes a signer's [0] element, and signedAttributesToSign
 * turns that same element into the bytes the signature covers.
 */
#include "SignedData.h"

#include "CmsAlgorithms.h"
#include "OidTable.h"

namespace der {

namespace {

// The universal SET tag in its constructed form: 0x20 for constructed plus 17 for SET.
constexpr std::uint8_t kSetOfOctet = 0x31;

// An element's elements, each whole.
Error readElements(Reader contents, std::vector<Reader>& elements) {
    // Appends to elements rather than replacing them; an empty contents reader appends nothing.
    while (!contents.empty()) {
        Tag tag = 0;
        Reader inside, whole;
        if (const Error e = contents.readAny(tag, inside, &whole); e != Error::None)
            return e;
        elements.push_back(whole);
    }
    return Error::None;
}

Error readVersion(Reader& in, int& version) {
    std::uint64_t number = 0;
    if (const Error e = in.readUnsigned(number); e != Error::None)
        return e;
    // RFC 5652 numbers SignedData and SignerInfo versions 0 to 5 only; callers narrow the range
    // further.
    if (number > 5)
        return Error::BadSignedData;
    version = static_cast<int>(number);
    return Error::None;
}

Error readSignerInfo(Reader whole, SignerInfoParts& out) {
    out.whole = whole;
    Reader info;
    if (const Error e = whole.read(kSequence, info); e != Error::None)
        return e;
    if (const Error e = readVersion(info, out.version); e != Error::None)
        return e;
    bool present = false;
    Reader keyId;
    // A primitive [0] here is the subjectKeyIdentifier choice; anything else must be the
    // issuerAndSerialNumber SEQUENCE.
    if (const Error e = info.readOptional(contextTag(0, false), keyId, present); e != Error::None)
        return e;
    if (present) {
        // Version 3 goes with the key identifier and version 1 with issuer and serial, so a
        // mismatch in either direction is BadSignedData, as is an empty identifier.
        if (out.version != 3 || keyId.empty())
            return Error::BadSignedData;
        out.subjectKeyIdentifier = keyId.bytes();
    } else {
        Reader sid;
        if (out.version != 1)
            return Error::BadSignedData;
        if (const Error e = info.read(kSequence, sid); e != Error::None)
            return e;
        if (const Error e = sid.readElement(kSequence, out.issuer); e != Error::None)
            return e;
        Bytes serial;
        // A copy is read as an INTEGER only to check its DER, which leaves sid where it was so
        // that the INTEGER can then be kept whole.
        Reader serialCopy = sid;
        if (const Error e = serialCopy.readInteger(serial); e != Error::None)
            return e;
        sid.readElement(kInteger, out.serialNumber);
        if (const Error e = sid.expectEnd(); e != Error::None)
            return e;
    }
    if (const Error e = readAlgorithm(info, out.digestAlgorithm); e != Error::None)
        return e;
    Reader attributes;
    // The copy probes for [0] without moving info; readElement then keeps the whole element, tag
    // included, which signedAttributesToSign needs.
    Reader copy = info;
    if (const Error e = copy.readOptional(contextTag(0, true), attributes, out.hasSignedAttributes);
        e != Error::None)
        return e;
    if (out.hasSignedAttributes)
        info.readElement(contextTag(0, true), out.signedAttributes);
    if (const Error e = readAlgorithm(info, out.signatureAlgorithm); e != Error::None)
        return e;
    if (const Error e = info.readOctetString(out.signature); e != Error::None)
        return e;
    Reader unsignedAttributes;
    // Unsigned attributes are checked for form and otherwise dropped; present is reused here as a
    // scratch flag.
    if (const Error e = info.readOptional(contextTag(1, true), unsignedAttributes, present);
        e != Error::None)
        return e;
    return info.expectEnd();
}

Error readEncapsulatedContent(Reader whole, SignedDataParts& out) {
    out.encapsulatedContentInfo = whole;
    Reader info, explicitContent;
    whole.read(kSequence, info);
    if (const Error e = info.readOid(out.contentType); e != Error::None)
        return e;
    // The eContent is an explicit [0] around one OCTET STRING whose octets become content. When
    // the [0] is absent the SignedData is detached, and content stays unset.
    if (const Error e = info.readOptional(contextTag(0, true), explicitContent, out.attached);
        e != Error::None)
        return e;
    if (out.attached) {
        if (const Error e = explicitContent.read(kOctetString, out.content); e != Error::None)
            return e;
        if (const Error e = explicitContent.expectEnd(); e != Error::None)
            return e;
    }
    return info.expectEnd();
}

} // namespace

Error splitSignedData(const std::uint8_t* der, std::size_t size, SignedDataParts& parts) {
    Reader whole(der, size), contentInfo;
    if (const Error e = whole.read(kSequence, contentInfo); e != Error::None)
        return e;
    // Nothing may follow the ContentInfo in the input.
    if (const Error e = whole.expectEnd(); e != Error::None)
        return e;
    std::string type;
    if (const Error e = contentInfo.readOid(type); e != Error::None)
        return e;
    if (type != oid::kSignedData)
        return Error::NotSignedData;
    Reader explicitContent, signedData;
    if (const Error e = contentInfo.read(contextTag(0, true), explicitContent); e != Error::None)
        return e;
    if (const Error e = contentInfo.expectEnd(); e != Error::None)
        return e;
    if (const Error e = explicitContent.read(kSequence, signedData); e != Error::None)
        return e;
    if (const Error e = explicitContent.expectEnd(); e != Error::None)
        return e;

    // Everything is read into a local copy, so parts keeps its old value when any later step
    // fails.
    SignedDataParts out;
    if (const Error e = readVersion(signedData, out.version); e != Error::None)
        return e;
    // Versions 0 and 2 belong to no SignedData under RFC 5652, which uses 1, 3, 4 and 5.
    if (out.version == 0 || out.version == 2)
        return Error::BadSignedData;
    Reader digestAlgorithms;
    if (const Error e = signedData.read(kSet, digestAlgorithms); e != Error::None)
        return e;
    if (const Error e = readElements(digestAlgorithms, out.digestAlgorithms); e != Error::None)
        return e;
    // Each algorithm is parsed from a copy of its reader, so the kept readers still start at their
    // tags.
    for (Reader algorithm : out.digestAlgorithms) {
        std::string dotted;
        if (const Error e = readAlgorithm(algorithm, dotted); e != Error::None)
            return e;
        out.digestAlgorithmOids.push_back(dotted);
    }
    Reader encapsulated;
    if (const Error e = signedData.readElement(kSequence, encapsulated); e != Error::None)
        return e;
    if (const Error e = readEncapsulatedContent(encapsulated, out); e != Error::None)
        return e;
    Reader certificates;
    bool present = false;
    // hasCertificates is true for a [0] that is present but empty, which then yields no
    // certificates.
    if (const Error e =
            signedData.readOptional(contextTag(0, true), certificates, out.hasCertificates);
        e != Error::None)
        return e;
    if (const Error e = readElements(certificates, out.certificates); e != Error::None)
        return e;
    // CRLs are probed on a copy and then kept as one whole element, while certificates are kept
    // one by one.
    Reader copy = signedData, crls;
    if (const Error e = copy.readOptional(contextTag(1, true), crls, present); e != Error::None)
        return e;
    if (present)
        signedData.readElement(contextTag(1, true), out.crls);
    Reader signerInfos;
    if (const Error e = signedData.read(kSet, signerInfos); e != Error::None)
        return e;
    if (const Error e = signedData.expectEnd(); e != Error::None)
        return e;
    std::vector<Reader> signers;
    if (const Error e = readElements(signerInfos, signers); e != Error::None)
        return e;
    // Signers keep the order of the SET; the first one that fails to read fails the whole split.
    for (const Reader& signer : signers) {
        SignerInfoParts info;
        if (const Error e = readSignerInfo(signer, info); e != Error::None)
            return e;
        out.signers.push_back(info);
    }
    parts = out;
    return Error::None;
}

namespace {

// The first ESSCertIDv2 of a SigningCertificateV2.
Error readSigningCertificate(Reader value, SignedAttributes& out) {
    Reader signingCertificate, certs, first;
    if (const Error e = value.read(kSequence, signingCertificate); e != Error::None)
        return e;
    if (const Error e = signingCertificate.read(kSequence, certs); e != Error::None)
        return e;
    // An empty certs sequence, which leaves the reader truncated with nothing left in it, means
    // there is no ESSCertIDv2 and is reported as BadAttributes; other errors pass through.
    if (const Error e = certs.read(kSequence, first); e != Error::None)
        return e == Error::Truncated && certs.empty() ? Error::BadAttributes : e;
    Reader probe = first, algorithm;
    bool present = false;
    // hashAlgorithm is optional and told apart by its SEQUENCE tag, since certHash is an OCTET
    // STRING; when it is absent the field stays empty. Anything after certHash, and any further
    // ESSCertIDv2, is left unread.
    if (const Error e = probe.readOptional(kSequence, algorithm, present); e != Error::None)
        return e;
    if (present)
        if (const Error e = readAlgorithm(first, out.certificateHashAlgorithm); e != Error::None)
            return e;
    if (const Error e = first.readOctetString(out.certificateHash); e != Error::None)
        return e;
    out.hasSigningCertificate = true;
    return Error::None;
}

} // namespace

Error readSignedAttributes(Reader element, SignedAttributes& attributes) {
    Reader list;
    if (const Error e = element.read(contextTag(0, true), list); e != Error::None)
        return e;
    SignedAttributes out;
    std::vector<std::string> seen;
    while (!list.empty()) {
        Reader attribute, values, value;
        std::string type;
        if (const Error e = list.read(kSequence, attribute); e != Error::None)
            return e;
        if (const Error e = attribute.readOid(type); e != Error::None)
            return e;
        if (const Error e = attribute.read(kSet, values); e != Error::None)
            return e;
        if (const Error e = attribute.expectEnd(); e != Error::None)
            return e;
        // Duplicates are found by a linear scan over the types seen so far, unknown types
        // included, so any repeated attribute is refused.
        for (const std::string& earlier : seen)
            if (earlier == type)
                return Error::BadAttributes;
        seen.push_back(type);
        Tag tag = 0;
        Reader inside, copy = values;
        // Exactly one value is taken: the first is read from a copy of the SET, and anything left
        // after it is BadAttributes.
        if (const Error e = copy.readAny(tag, inside, &value); e != Error::None)
            return e;
        if (!copy.empty())
            return Error::BadAttributes;
        Error e = Error::None;
        // Only these four types are decoded; any other type passes its duplicate and single-value
        // checks and is then skipped by the continue.
        if (type == oid::kContentType)
            e = value.readOid(out.contentType);
        else if (type == oid::kMessageDigest)
            e = value.readOctetString(out.messageDigest);
        else if (type == oid::kSigningTime)
            e = value.readTime(out.signingTime);
        else if (type == oid::kSigningCertificateV2)
            e = readSigningCertificate(value, out);
        else
            continue;
        if (e != Error::None)
            return e;
    }
    // The presence of messageDigest comes from the seen list rather than from out.messageDigest,
    // because a present but empty OCTET STRING would leave that field empty.
    bool hasDigest = false;
    for (const std::string& type : seen)
        hasDigest = hasDigest || type == oid::kMessageDigest;
    if (out.contentType.empty() || !hasDigest)
        return Error::BadAttributes;
    attributes = out;
    return Error::None;
}

Bytes signedAttributesToSign(const Reader& element) {
    // Only the first octet changes: the [0] tag and the SET tag are each one octet, so the length
    // and contents stay byte for byte. An empty reader gives empty bytes.
    Bytes bytes = element.bytes();
    if (!bytes.empty())
        bytes[0] = kSetOfOctet;
    return bytes;
}

} // namespace der
