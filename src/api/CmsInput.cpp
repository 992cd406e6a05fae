/*
 * Reads a page's CMS options and the base64 or PEM texts of documents and signatures into bytes.
 * Any member of the wrong kind fails with -10, a certificate that does not decode or parse with
 * -22, and a signature text that is neither PEM nor base64 with -26.
 */
#include "CmsInput.h"

#include "Certificate.h"
#include "Exception.h"
#include "PageValue.h"
#include "Pem.h"

namespace {

constexpr std::int32_t badArgument = -10;
constexpr std::int32_t badCertificate = -22;
constexpr std::int32_t badSignedData = -26;

// Only a real boolean is accepted, so 1 or "true" fails with -10 rather than being converted.
bool flag(const FB::variant& value) {
    if (!value.holds<bool>())
        throw Exception(badArgument, "readCmsOptions");
    return value.convert_to<bool>();
}

} // namespace

CmsOptions readCmsOptions(const std::optional<FB::variant>& options, bool takesData) {
    CmsOptions out;
    // A missing, null or empty options value leaves every member at its default.
    if (!options || options->is_null() || options->is_empty())
        return out;
    for (const auto& [name, value] :
         pageValue<FB::VariantMap>(*options, badArgument, "readCmsOptions")) {
        if (name == "attached") {
            out.attached = flag(value);
        } else if (name == "digest") {
            out.digest = flag(value);
        } else if (name == "pem") {
            out.pem = flag(value);
        } else if (name == "certificates") {
            // Each certificate must both decode and parse as a certificate, but only its DER is
            // kept. One bad item fails the whole call with -22.
            for (const FB::variant& item :
                 pageValue<FB::VariantList>(value, badArgument, "readCmsOptions")) {
                der::Bytes certificate;
                der::Certificate parsed;
                if (!der::fromPemOrBase64(
                        pageValue<std::string>(item, badCertificate, "readCmsOptions"),
                        "CERTIFICATE", certificate) ||
                    der::parseCertificate(certificate.data(), certificate.size(), parsed) !=
                        der::Error::None)
                    throw Exception(badCertificate, "readCmsOptions");
                out.certificates.push_back(certificate);
            }
        } else if (name == "data" && takesData) {
            out.data = documentBytes(pageValue<std::string>(value, badArgument, "readCmsOptions"));
        } else {
            throw Exception(badArgument, "readCmsOptions");
        }
    }
    return out;
}

der::Bytes documentBytes(const std::string& base64) {
    der::Bytes bytes;
    if (!der::fromBase64(base64, bytes))
        throw Exception(badArgument, "documentBytes");
    return bytes;
}

// The PEM label must be "CMS". The failure here is -26, not the -10 of documentBytes.
der::Bytes signedDataBytes(const std::string& text) {
    der::Bytes bytes;
    if (!der::fromPemOrBase64(text, "CMS", bytes))
        throw Exception(badSignedData, "signedDataBytes");
    return bytes;
}
