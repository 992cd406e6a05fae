/*
 * Serves the extension's framed JSON messages. A reader thread turns each frame of input into a
 * task on the main message loop; there handle parses it, checks its fields, and either finds or
 * makes the element's plug-in object and queues the call on that element's worker, or shuts an
 * element down. Workers hand their answers to reply, and protocol errors go out at once through
 * sendError, both on the one shared writer. m_instances, keyed by element id, and m_sites, keyed
 * by origin, are touched only on the main loop. When input ends, run tears everything down in a
 * fixed order before finalising the module.
 */
#include "NativeHost.h"

#include "JSAPI.h"
#include "PageFunction.h"
#include "PluginCore.h"
#include "SecureWipe.h"
#include "script_error.h"

#include <exception>
#include <thread>

namespace FB::NativeMessaging {

namespace {

// A message the host cannot take.
class ProtocolError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Returns the named member only when it is present with exactly this JSON type; otherwise throws
// ProtocolError, so "instance": 7 gives "\"instance\" must be text". Callers reach it only with an
// object message.
const Json& field(const Json& message, const char* name, Json::value_t type, const char* typeName) {
    const auto found = message.find(name);
    if (found == message.end() || found->type() != type)
        throw ProtocolError(std::string("\"") + name + "\" must be " + typeName);
    return *found;
}

// An empty string passes, so callers that need content check for it themselves, as call does for
// "instance".
std::string text(const Json& message, const char* name) {
    return field(message, name, Json::value_t::string, "text").get<std::string>();
}

} // namespace

NativeHost::NativeHost(std::shared_ptr<ByteSink> output, std::string modulePath,
                       FactoryBasePtr factory)
    : m_writer(std::make_shared<MessageWriter>(std::move(output))),
      m_modulePath(std::move(modulePath)), m_factory(std::move(factory)),
      m_loop(std::make_shared<MessageLoop>()) {
    // Sets the process-wide budget of 64 running and 8 idle threads that every Site's budget has
    // as its parent.
    ThreadBudget::process().setLimits(kBusyThreads, kIdleThreads);
}

NativeHost::~NativeHost() = default;

// A site runs at most kSiteBusyThreads (64 / 4 = 16) calls at once, with no idle bound of its own,
// and its budget names the process budget as parent.
NativeHost::Site::Site()
    : budget(kSiteBusyThreads, ThreadBudget::kUnbounded, &ThreadBudget::process()) {}

void NativeHost::run(ByteSource& input) {
    // Input is read on its own thread so the main loop stays free to write answers; every frame
    // becomes a task on the loop, so handle runs only on the main thread and in arrival order.
    std::thread reader([this, &input] {
        for (;;) {
            Frame frame = readFrame(input);
            if (frame.kind == Frame::EndOfInput)
                break;
            // An oversized frame has no body to answer by id, so the error goes out without one
            // and reading goes on with the next frame.
            if (frame.kind == Frame::TooLarge) {
                const std::string message = "A message of " + std::to_string(frame.length) +
                                            " bytes is over the limit of " +
                                            std::to_string(maxMessageToHost) + " bytes";
                m_loop->post([this, message] { sendError(nullptr, "protocol", message); });
                continue;
            }
            m_loop->post([this, body = std::move(frame.body)] { handle(body); });
        }
        // Quit is posted rather than called so that every message posted before end of input is
        // handled first.
        m_loop->post([this] { m_loop->quit(); });
    });
    m_loop->run();
    reader.join();

    // Elements are shut down first, then their plug-in teardowns and the sites' workers are
    // joined, and only then is the factory deinitialised, so no call is still inside the module
    // when it is finalised.
    for (auto& entry : m_instances)
        shutDown(entry.second);
    m_instances.clear();
    // Every element's PIN entry is ended, so its calls end too.
    m_shutdowns.joinAll();
    for (auto& entry : m_sites)
        entry.second->calls.joinAll();
    try {
        m_factory->GlobalPluginDeinitialize();
    } catch (const std::exception&) {
        // The module refused to finalise; the process ends regardless.
    }
}

void NativeHost::handle(const std::string& body) {
    // Parsing and converting a call's arguments, a PIN among them perhaps, leaves copies in
    // this thread's dead frames.
    const StackWipedOnReturn wipeStack(true);
    Json message;
    try {
        message = Json::parse(body);
    } catch (const Json::exception& e) {
        sendError(nullptr, "protocol", std::string("The message is not JSON: ") + e.what());
        return;
    }
    // The id is read before the type is checked, so a protocol error about an object message still
    // carries its request's id; a non-object or id-less message gives null, and error() then
    // leaves "id" out.
    const Json id = message.is_object() ? message.value("id", Json()) : Json();
    try {
        if (!message.is_object())
            throw ProtocolError("The message is not an object");
        const std::string type = text(message, "type");
        if (type == "call")
            call(message);
        else if (type == "destroy")
            destroy(text(message, "instance"));
        else
            throw ProtocolError("Unknown message type \"" + type + "\"");
    } catch (const ProtocolError& e) {
        sendError(id, "protocol", e.what());
    } catch (const Json::exception& e) {
        sendError(id, "protocol", e.what());
    }
}

// Every field is checked before instance() runs, so a malformed call never makes a plug-in object.
// A missing "args" counts as an empty list.
void NativeHost::call(const Json& message) {
    if (!message.contains("id"))
        throw ProtocolError("\"id\" must be present");
    const Json& id = message["id"];
    const std::string instanceId = text(message, "instance");
    const std::string origin = text(message, "origin");
    const std::string member = text(message, "member");
    const Json noArgs = Json::array();
    const Json& args =
        message.contains("args") ? field(message, "args", Json::value_t::array, "a list") : noArgs;
    if (instanceId.empty())
        throw ProtocolError("\"instance\" must not be empty");

    // Throws ProtocolError when the element exists under another origin; handle reports it with
    // the call's id.
    const Instance& target = instance(instanceId, origin);
    VariantList values;
    try {
        // Captured weakly, so the conversion lambda does not itself keep the element's host alive.
        const std::weak_ptr<NativeBrowserHost> host = target.host;
        for (const Json& arg : args) {
            values.push_back(fromJson(arg, [this, host, instanceId](std::int64_t function) {
                return std::make_shared<PageFunction>(host.lock(), m_writer, instanceId, function);
            }));
        }
    } catch (const std::exception& e) {
        sendError(id, "script", e.what());
        return;
    }
    try {
        // The task holds its own references to host and plug-in, so a call still queued when its
        // element is destroyed can run safely; answer then refuses it. The converted values move
        // into the task.
        target.calls->post(
            [id, host = target.host, plugin = target.plugin, member, values = std::move(values)] {
                return answer(id, *host, *plugin, member, values);
            });
    } catch (const TooManyThreads&) {
        sendError(id, "busy",
                  "The Kestrova host runs as many calls as it may (" +
                      std::to_string(kSiteBusyThreads) + " for a site, " +
                      std::to_string(kBusyThreads) + " in all): try again when some have ended");
    } catch (const std::exception& e) {
        // No thread could be started.
        sendError(id, "script", e.what());
    }
}

Json NativeHost::answer(const Json& id, const NativeBrowserHost& host, PluginCore& plugin,
                        const std::string& member, const VariantList& values) {
    // A call queued before its element went gets a script error instead of reaching the plug-in.
    if (host.IsShutDown())
        return error(id, "script", "The element is gone");
    try {
        const JSAPIPtr api = plugin.GetRootJSAPI();
        if (!api)
            throw script_error("The scripting object could not be made: is the token module "
                               "beside the host?");
        // Any exception from Invoke or from converting its result becomes a script error carrying
        // what().
        return Json{{"type", "result"}, {"id", id}, {"value", toJson(api->Invoke(member, values))}};
    } catch (const std::exception& e) {
        return error(id, "script", e.what());
    }
}

void NativeHost::reply(const Json& answer) {
    // A refused result is replaced by a short script error with the same id; a refused error is
    // not retried.
    if (!m_writer->send(answer) && answer["type"] == "result")
        sendError(answer["id"], "script", "The result is too large to reach the page");
}

// An existing element is returned only to its own origin. A new one is recorded only after every
// step succeeds, so if CreatePlugin yields null the next call for the id tries again.
NativeHost::Instance& NativeHost::instance(const std::string& id, const std::string& origin) {
    const auto found = m_instances.find(id);
    if (found != m_instances.end()) {
        if (found->second.host->GetPageOrigin() != origin)
            throw ProtocolError("Element " + id + " belongs to another site");
        return found->second;
    }
    auto host = std::make_shared<NativeBrowserHost>(m_loop, origin);
    const PluginCorePtr plugin = m_factory->CreatePlugin(pluginIdentity().mimeType);
    if (!plugin)
        throw ProtocolError("No plug-in object could be made");
    Site& calls = site(origin);
    plugin->SetHost(host);
    plugin->SetThreadBudget(calls.budget);
    plugin->SetFSPath(m_modulePath);
    plugin->SetParams({});
    plugin->SetReady();
    // The element's queue draws its workers from its site's pool and passes each answer to reply.
    auto elementCalls =
        std::make_shared<ElementCalls>(calls.calls, [this](const Json& answer) { reply(answer); });
    return m_instances.emplace(id, Instance{std::move(host), plugin, std::move(elementCalls)})
        .first->second;
}

NativeHost::Site& NativeHost::site(const std::string& origin) {
    // operator[] inserts an empty pointer for a new origin, which is filled here; sites stay until
    // run ends.
    std::unique_ptr<Site>& found = m_sites[origin];
    if (!found)
        found = std::make_unique<Site>();
    return *found;
}

void NativeHost::destroy(const std::string& id) {
    const auto found = m_instances.find(id);
    // An unknown id is a no-op, so a repeated destroy sends nothing.
    if (found == m_instances.end())
        return;
    shutDown(found->second);
    m_instances.erase(found);
}

// As a browser tears an element down: the host first, so that callbacks of calls still running
// are dropped and calls still queued refused, then the plug-in object, which ends the element's
// PIN entry and waits for its workers. Those may wait for the token behind another element's
// PIN dialog, so the main loop does not wait for them.
void NativeHost::shutDown(Instance& instance) {
    // The copied pointer keeps the plug-in object alive in the teardown task after the Instance is
    // erased.
    const PluginCorePtr plugin = instance.plugin;
    const auto shutDownPlugin = [plugin] {
        try {
            plugin->ClearWindow();
            plugin->Shutdown();
        } catch (const std::exception&) {
            // The element goes regardless.
        }
    };
    // A failing host shutdown is ignored so that the plug-in object is still torn down.
    try {
        instance.host->Shutdown();
    } catch (const std::exception&) {
    }
    try {
        // run's m_shutdowns.joinAll waits for these tasks.
        m_shutdowns.run(shutDownPlugin);
    } catch (const std::exception&) {
        // No thread could be started: the main loop waits instead.
        shutDownPlugin();
    }
}

void NativeHost::sendError(const Json& id, const char* kind, const std::string& message) {
    m_writer->send(error(id, kind, message));
}

Json NativeHost::error(const Json& id, const char* kind, const std::string& message) {
    Json error{{"type", "error"}, {"kind", kind}, {"message", message}};
    // A null id means none could be read, so the error goes out without "id".
    if (!id.is_null())
        error["id"] = id;
    return error;
}

} // namespace FB::NativeMessaging
