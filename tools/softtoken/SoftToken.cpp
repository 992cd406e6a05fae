/*
 * Keeps the slot, session and login bookkeeping of a PKCS#11 software token, and answers slot,
 * token and status queries. A slot ID is an index into slots_, and slots mirror the configuration
 * entries in order. Sessions sit in a map keyed by a handle that only grows, and each session
 * records its slot. Login state is held per slot, so all sessions on a slot share it. It is
 * cleared on logout, when the slot's last session ends, or when reconfigure drops the sessions of
 * a removed or replaced token. Per-token data such as PIN failures is read from the store by the
 * slot's serial.
 */
#include "SoftToken.h"

#include "SecureWipe.h"

#include <algorithm>
#include <cstring>

namespace softtoken {

namespace {

// PKCS#11 text fields are blank-padded, not terminated.
void pad(unsigned char* field, std::size_t size, const std::string& text) {
    // Blank-fills the whole field, then copies at most size bytes, so longer text is cut off. For
    // example, "ab" in an 8-byte field becomes "ab" followed by six spaces.
    std::memset(field, ' ', size);
    std::memcpy(field, text.data(), std::min(size, text.size()));
}

} // namespace

// Wipes the key and the gathered data before the vectors free their memory. This runs whenever a
// Signing is reset or its session is destroyed.
SoftToken::Signing::~Signing() {
    secureWipe(key.data(), key.size());
    secureWipe(data.data(), data.size());
}

// Seeding the reported presence and serial from the starting configuration means pollSlotEvent
// reports no event for the state the token starts in.
SoftToken::SoftToken(Store store, const Config& config) : store_(std::move(store)) {
    reconfigure(config);
    for (Slot& slot : slots_) {
        slot.reportedPresent = slot.config.present;
        slot.reportedSerial = slot.config.serial;
    }
}

SoftToken::~SoftToken() = default;

void SoftToken::reconfigure(const Config& config) {
    // Surplus slots are removed from the end. dropSessions indexes slots_, so it must run before
    // pop_back.
    while (slots_.size() > config.slots.size()) {
        dropSessions(slots_.size() - 1);
        slots_.pop_back();
    }
    for (std::size_t i = 0; i < config.slots.size(); ++i) {
        const SlotConfig& next = config.slots[i];
        // Once i reaches the current size, each remaining entry is a new slot, added with nobody
        // logged in.
        if (i == slots_.size()) {
            slots_.push_back(Slot{next, KV_NOBODY, false, {}});
            continue;
        }
        const SlotConfig& current = slots_[i].config;
        // Sessions survive only when the token was present before and still is, with the same
        // serial. Removal, insertion or a different serial drops them and clears the login.
        if (!(current.present && next.present && current.serial == next.serial))
            dropSessions(i);
        slots_[i].config = next;
    }
}

void SoftToken::dropSessions(CK_SLOT_ID slot) {
    // Handles are gathered first because endSession erases from sessions_, which would invalidate
    // this loop's iterator.
    std::vector<CK_SESSION_HANDLE> handles;
    for (const auto& [handle, session] : sessions_)
        if (session.slot == slot)
            handles.push_back(handle);
    for (CK_SESSION_HANDLE handle : handles)
        endSession(handle);
    // Also clears the login for a slot with no sessions, where endSession never runs.
    slots_[slot].loggedIn = KV_NOBODY;
}

void SoftToken::endSession(CK_SESSION_HANDLE handle) {
    // at() throws on an unknown handle. Callers pass only handles that findSession or the slot
    // scan found.
    const CK_SLOT_ID slot = sessions_.at(handle).slot;
    // Session objects owned by this handle go with the session.
    sessionObjects_.erase(std::remove_if(sessionObjects_.begin(), sessionObjects_.end(),
                                         [&](const SessionObject& o) { return o.owner == handle; }),
                          sessionObjects_.end());
    sessions_.erase(handle);
    // The login belongs to the application's sessions; it ends with the last one.
    const bool last = std::none_of(sessions_.begin(), sessions_.end(),
                                   [&](const auto& s) { return s.second.slot == slot; });
    if (last)
        slots_[slot].loggedIn = KV_NOBODY;
}

SoftToken::Session* SoftToken::findSession(CK_SESSION_HANDLE handle) {
    const auto it = sessions_.find(handle);
    return it == sessions_.end() ? nullptr : &it->second;
}

SoftToken::Slot* SoftToken::presentSlot(CK_SLOT_ID id) {
    // Both an out-of-range ID and a slot without a token give null. Callers that must tell these
    // apart check the range first.
    if (id >= slots_.size() || !slots_[id].config.present)
        return nullptr;
    return &slots_[id];
}

CK_RV SoftToken::getSlotList(CK_BBOOL tokenPresent, CK_SLOT_ID_PTR list, CK_ULONG_PTR count) {
    if (!count)
        return CKR_ARGUMENTS_BAD;
    std::vector<CK_SLOT_ID> ids;
    // Slot IDs are the positions 0..n-1 in slots_. When tokenPresent is set, they are filtered by
    // presence.
    for (CK_SLOT_ID id = 0; id < slots_.size(); ++id)
        if (!tokenPresent || slots_[id].config.present)
            ids.push_back(id);
    // Follows the two-call pattern: a null list only reports the count. A buffer that is too small
    // gets the needed count; with three slots and *count of 2, *count becomes 3 and
    // CKR_BUFFER_TOO_SMALL is returned.
    if (!list) {
        *count = ids.size();
        return CKR_OK;
    }
    if (*count < ids.size()) {
        *count = ids.size();
        return CKR_BUFFER_TOO_SMALL;
    }
    std::copy(ids.begin(), ids.end(), list);
    *count = ids.size();
    return CKR_OK;
}

CK_RV SoftToken::getSlotInfo(CK_SLOT_ID id, CK_SLOT_INFO_PTR info) {
    if (!info)
        return CKR_ARGUMENTS_BAD;
    if (id >= slots_.size())
        return CKR_SLOT_ID_INVALID;
    const SlotConfig& config = slots_[id].config;
    pad(info->slotDescription, sizeof info->slotDescription, config.description);
    pad(info->manufacturerID, sizeof info->manufacturerID, "Kestrova");
    // Slot info is given even when no token is present; only the present flag differs.
    info->flags = CKF_REMOVABLE_DEVICE | (config.present ? CKF_TOKEN_PRESENT : 0);
    info->hardwareVersion = {1, 0};
    info->firmwareVersion = {1, 0};
    return CKR_OK;
}

CK_RV SoftToken::getTokenInfo(CK_SLOT_ID id, CK_TOKEN_INFO_PTR info) {
    if (!info)
        return CKR_ARGUMENTS_BAD;
    if (id >= slots_.size())
        return CKR_SLOT_ID_INVALID;
    const Slot* slot = presentSlot(id);
    if (!slot)
        return CKR_TOKEN_NOT_PRESENT;
    const SlotConfig& config = slot->config;
    TokenFile file;
    // A failed store read is returned before any field of info is written.
    if (CK_RV rv = readTokenFile(*slot, file))
        return rv;

    pad(info->label, sizeof info->label, config.label);
    pad(info->manufacturerID, sizeof info->manufacturerID, "Kestrova");
    pad(info->model, sizeof info->model, "Soft GOST token");
    pad(info->serialNumber, sizeof info->serialNumber, config.serial);
    info->flags = CKF_RNG | CKF_LOGIN_REQUIRED | CKF_TOKEN_INITIALIZED | pinFlags(config, file);
    if (config.protectedPath)
        info->flags |= CKF_PROTECTED_AUTHENTICATION_PATH;

    info->ulMaxSessionCount = CK_EFFECTIVELY_INFINITE;
    info->ulMaxRwSessionCount = CK_EFFECTIVELY_INFINITE;
    info->ulSessionCount = 0;
    info->ulRwSessionCount = 0;
    // The counts cover only this process's sessions on the slot.
    for (const auto& [handle, session] : sessions_) {
        if (session.slot != id)
            continue;
        ++info->ulSessionCount;
        if (session.flags & CKF_RW_SESSION)
            ++info->ulRwSessionCount;
    }
    info->ulMaxPinLen = kMaxPinLength;
    info->ulMinPinLen = kMinPinLength;
    info->ulTotalPublicMemory = CK_UNAVAILABLE_INFORMATION;
    info->ulFreePublicMemory = CK_UNAVAILABLE_INFORMATION;
    info->ulTotalPrivateMemory = CK_UNAVAILABLE_INFORMATION;
    info->ulFreePrivateMemory = CK_UNAVAILABLE_INFORMATION;
    info->hardwareVersion = {1, 0};
    info->firmwareVersion = {1, 0};
    pad(info->utcTime, sizeof info->utcTime, ""); // no clock on the token
    return CKR_OK;
}

CK_RV SoftToken::pollSlotEvent(CK_SLOT_ID_PTR slot) {
    for (CK_SLOT_ID id = 0; id < slots_.size(); ++id) {
        Slot& s = slots_[id];
        // Reports the first slot, in ID order, whose presence differs from the last report, or
        // whose serial differs while a token is present. Recording the new state means each change
        // is reported once; other changed slots wait for later calls.
        if (s.config.present != s.reportedPresent ||
            (s.config.present && s.config.serial != s.reportedSerial)) {
            s.reportedPresent = s.config.present;
            s.reportedSerial = s.config.serial;
            *slot = id;
            return CKR_OK;
        }
    }
    return CKR_NO_EVENT;
}

CK_RV SoftToken::openSession(CK_SLOT_ID id, CK_FLAGS flags, CK_SESSION_HANDLE_PTR session) {
    if (!session)
        return CKR_ARGUMENTS_BAD;
    if (!(flags & CKF_SERIAL_SESSION))
        return CKR_SESSION_PARALLEL_NOT_SUPPORTED;
    if (id >= slots_.size())
        return CKR_SLOT_ID_INVALID;
    Slot* slot = presentSlot(id);
    if (!slot)
        return CKR_TOKEN_NOT_PRESENT;
    // A read-only session is refused while the SO is logged in on the slot.
    if (!(flags & CKF_RW_SESSION) && slot->loggedIn == CKU_SO)
        return CKR_SESSION_READ_WRITE_SO_EXISTS;
    // Handles start at 1 and only grow, so a closed handle is not handed out again. Only the
    // serial and RW bits of the caller's flags are kept.
    const CK_SESSION_HANDLE handle = nextSession_++;
    sessions_[handle] = Session{id, flags & (CKF_SERIAL_SESSION | CKF_RW_SESSION), {}, {}, {}};
    *session = handle;
    return CKR_OK;
}

CK_RV SoftToken::closeSession(CK_SESSION_HANDLE handle) {
    if (!findSession(handle))
        return CKR_SESSION_HANDLE_INVALID;
    endSession(handle);
    return CKR_OK;
}

CK_RV SoftToken::closeAllSessions(CK_SLOT_ID id) {
    if (id >= slots_.size())
        return CKR_SLOT_ID_INVALID;
    if (!presentSlot(id))
        return CKR_TOKEN_NOT_PRESENT;
    dropSessions(id);
    return CKR_OK;
}

CK_RV SoftToken::getSessionInfo(CK_SESSION_HANDLE handle, CK_SESSION_INFO_PTR info) {
    if (!info)
        return CKR_ARGUMENTS_BAD;
    const Session* session = findSession(handle);
    if (!session)
        return CKR_SESSION_HANDLE_INVALID;
    const bool rw = session->flags & CKF_RW_SESSION;
    info->slotID = session->slot;
    info->flags = session->flags;
    info->ulDeviceError = 0;
    // The state follows the slot-wide login, not anything stored in the session.
    switch (slots_[session->slot].loggedIn) {
    case CKU_USER:
        info->state = rw ? CKS_RW_USER_FUNCTIONS : CKS_RO_USER_FUNCTIONS;
        break;
    case CKU_SO:
        info->state = CKS_RW_SO_FUNCTIONS;
        break;
    default:
        info->state = rw ? CKS_RW_PUBLIC_SESSION : CKS_RO_PUBLIC_SESSION;
    }
    return CKR_OK;
}

CK_RV SoftToken::logout(CK_SESSION_HANDLE handle) {
    const Session* session = findSession(handle);
    if (!session)
        return CKR_SESSION_HANDLE_INVALID;
    Slot& slot = slots_[session->slot];
    if (slot.loggedIn == KV_NOBODY)
        return CKR_USER_NOT_LOGGED_IN;
    // Logging out from any session ends the login for every session on the slot. Resetting their
    // signing operations also wipes the keys through Signing's destructor.
    slot.loggedIn = KV_NOBODY;
    // A signature begun under the login does not outlive it.
    for (auto& [h, s] : sessions_)
        if (s.slot == session->slot)
            s.signing.reset();
    return CKR_OK;
}

bool SoftToken::userLoggedIn(const Session& session) const {
    return slots_[session.slot].loggedIn == CKU_USER;
}

CK_RV SoftToken::readTokenFile(const Slot& slot, TokenFile& file) {
    return store_.read(slot.config.serial, file);
}

CK_RV SoftToken::status(CK_SLOT_ID id, KV_SOFTTOKEN_STATUS* status) {
    if (!status)
        return CKR_ARGUMENTS_BAD;
    if (id >= slots_.size())
        return CKR_SLOT_ID_INVALID;
    *status = KV_SOFTTOKEN_STATUS{0, 0, slots_[id].loggedIn, 0, 0};
    for (const auto& [handle, session] : sessions_) {
        if (session.slot != id)
            continue;
        ++status->sessions;
        if (session.flags & CKF_RW_SESSION)
            ++status->rwSessions;
    }
    // Session objects are counted by the slot they were created on, across all owners.
    for (const SessionObject& o : sessionObjects_)
        if (o.slot == id)
            ++status->sessionObjects;
    // PIN failures are read from the store only when a token is present. Otherwise the value set
    // above stays, and a store error is returned as is.
    if (slots_[id].config.present) {
        TokenFile file;
        if (CK_RV rv = readTokenFile(slots_[id], file))
            return rv;
        status->pinFailures = file.pinFailures;
    }
    return CKR_OK;
}

} // namespace softtoken
