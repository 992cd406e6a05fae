// Bytes that claim to be a CMS SignedData, as a page hands one over to be verified or
// co-signed. What the reader accepts is written again from its parts into the same bytes; it
// is checked against a document and against a digest; co-signed, the signers already there
// come back byte for byte beside the new one.
#include "Builder.h"
#include "CmsSign.h"
#include "CmsVerify.h"
#include "SelfSignedCertificate.h"
#include "SignedData.h"

#include <cstdint>
#include <cstdlib>

namespace {

void require(bool condition) {
    if (!condition)
        std::abort();
}

der::Bytes rebuilt(const der::SignedDataParts& parts) {
    using namespace der;
    Builder out;
    out.add(kSequence, [&] {
        out.addOid("1.2.840.113549.1.7.2");
        out.add(contextTag(0, true), [&] {
            out.add(kSequence, [&] {
                out.addUnsigned(static_cast<std::uint64_t>(parts.version));
                out.add(kSet, [&] {
                    for (const Reader& algorithm : parts.digestAlgorithms)
                        out.addEncoded(algorithm.bytes());
                });
                out.addEncoded(parts.encapsulatedContentInfo.bytes());
                if (parts.hasCertificates)
                    out.add(contextTag(0, true), [&] {
                        for (const Reader& certificate : parts.certificates)
                            out.addEncoded(certificate.bytes());
                    });
                out.addEncoded(parts.crls.bytes());
                out.add(kSet, [&] {
                    for (const SignerInfoParts& signer : parts.signers)
                        out.addEncoded(signer.whole.bytes());
                });
            });
        });
    });
    Bytes bytes;
    require(out.finish(bytes) == Error::None);
    return bytes;
}

struct CoSigner {
    dertest::SoftwareKey key = dertest::makeKey(der::KeyAlgorithm::Gost2012_256);
    der::Bytes certificate = dertest::selfSignedCertificate(key, "Fuzz", 1);
};

// Halves of the right size: what the signature says is not the point here.
bool fixedSignature(const der::Bytes&, der::Bytes& r, der::Bytes& s) {
    r.assign(32, 0x11);
    s.assign(32, 0x22);
    return true;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const der::Bytes input(data, data + size);
    der::SignedDataParts parts;
    if (der::splitSignedData(data, size, parts) != der::Error::None)
        return 0;
    require(rebuilt(parts) == input);
    for (const der::SignerInfoParts& signer : parts.signers) {
        der::SignedAttributes attributes;
        if (signer.hasSignedAttributes)
            der::readSignedAttributes(signer.signedAttributes, attributes);
    }

    const der::Bytes document = {'d', 'o', 'c'}, digest(32, 0x5A);
    der::CmsReport report;
    for (const der::CmsDocument& given : {der::CmsDocument{}, der::CmsDocument::content(document),
                                          der::CmsDocument::digest(digest)})
        if (der::verifyCms(input, given, report) == der::Error::None)
            require(report.signers.size() == parts.signers.size());

    static const CoSigner coSigner;
    der::CmsSignerOptions options;
    options.signingTime = 0;
    der::Bytes coSigned;
    if (der::coSignCms(input, coSigner.certificate, der::CmsDocument::content(document), options,
                       fixedSignature, coSigned) != der::Error::None)
        return 0;
    der::SignedDataParts after;
    require(der::splitSignedData(coSigned.data(), coSigned.size(), after) == der::Error::None);
    require(after.signers.size() == parts.signers.size() + 1);
    for (const der::SignerInfoParts& signer : parts.signers) {
        bool kept = false;
        for (const der::SignerInfoParts& again : after.signers)
            kept = kept || again.whole.bytes() == signer.whole.bytes();
        require(kept);
    }
    require(after.encapsulatedContentInfo.bytes() == parts.encapsulatedContentInfo.bytes());
    return 0;
}
