/*
 * Builds PKCS#11 templates. Template::add keeps each owned attribute beside the CK_ATTRIBUTE entry
 * that points at its value. The free helpers add the plug-in's standard attributes, and
 * KvwTemplate combines the ones that identify a container object.
 */
#include "Template.h"

#include "ContainerLabel.h"
#include "Pkcs11Gost.h"

#include <algorithm>

void Template::add(std::unique_ptr<BaseAttribute> attribute) {
    // The entry copies the attribute's value pointer and length before the unique_ptr is moved.
    // Moving the pointer does not move the object it owns, so the entry stays valid.
    const CK_ATTRIBUTE entry{attribute->type, attribute->value(), attribute->length()};
    auto same = std::find_if(m_entries.begin(), m_entries.end(),
                             [&](const CK_ATTRIBUTE& e) { return e.type == entry.type; });
    if (same != m_entries.end()) {
        // Replacing at the same index keeps entry i describing attribute i. The old attribute is
        // destroyed here, after the new one has taken its slot.
        m_attributes[same - m_entries.begin()] = std::move(attribute);
        *same = entry;
        return;
    }
    // Room for both first, so that neither append can fail half-way.
    m_entries.reserve(m_entries.size() + 1);
    m_attributes.reserve(m_attributes.size() + 1);
    m_entries.push_back(entry);
    m_attributes.push_back(std::move(attribute));
}

const std::string kvwLabel = kvwContainerLabel;

// Any later add of one of these four types replaces it in place instead of adding a second entry.
KvwTemplate::KvwTemplate(CK_OBJECT_CLASS objectClass, const std::string& name) {
    addAttribute<CKA_TOKEN>(*this, CK_TRUE);
    addAttribute<CKA_CLASS>(*this, objectClass);
    addLabel(*this);
    addId(*this, name);
}

void addLabel(Template& t) {
    addAttribute<CKA_LABEL>(t, kvwLabel);
}

void addId(Template& t, const std::string& name) {
    addAttribute<CKA_ID>(t, name);
}

void addKeyType(Template& t, CK_KEY_TYPE keyType) {
    addAttribute<CKA_KEY_TYPE>(t, keyType);
}

void addGostR3410Params(Template& t) {
    static const std::vector<unsigned char> cryptoProA{0x06, 0x07, 0x2A, 0x85, 0x03,
                                                       0x02, 0x02, 0x23, 0x01};
    addAttribute<CKA_GOSTR3410_PARAMS>(t, cryptoProA);
}

void addDerive(Template& t) {
    addAttribute<CKA_DERIVE>(t, CK_TRUE);
}

void addValue(Template& t, const std::vector<unsigned char>& value) {
    addAttribute<CKA_VALUE>(t, value);
}
