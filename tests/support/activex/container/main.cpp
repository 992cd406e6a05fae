// kv_ax_container: an Internet-Explorer-like container for the ActiveX control under Wine.
//
//   kv_ax_container [--timeout SECONDS] [--location URL] [--param NAME=VALUE]...
//                   [--early FILE]... FILE...
//
// It does with the control what the browser does with an <object> element: creates it by its
// CLSID, sites it (the client site leads to a page document whose parentWindow is the page
// window), sets the safety options, advises a property-change sink, loads the <param> values
// through IPropertyBag2 and activates it. Page script runs in Wine's JScript (ES5) through
// IActiveScript with the control as the named item "plugin" and the window's members global:
// setTimeout, clearTimeout, execScript, console.log, kvTest.done and kvHost (below). --early
// files run before the control is made (so an "onload" parameter can name their function);
// the others after. --location gives the page an address ("https://host"), which window.location
// and document.location show as protocol, host and href; without it the page has none. The main
// thread pumps messages, so callback calls reach the page.
//
// Output, one line each, as the browser driver prints them: "console: TEXT", then
// "kv-test: PASS|FAIL SUMMARY" or "kv-test: TIME LIMIT". Exit codes: 0 pass, 1 fail, 2 no
// verdict in time, 3 a page file is missing, 4 the container could not set up the page.
//
// kvHost: removeControl() closes and drops the control as removing its element does;
// createControl() makes another and returns it; canUnloadNow() calls the module's
// DllCanUnloadNow (0 S_OK, 1 S_FALSE, -1 not loaded); moduleLoaded(name) tells whether a DLL
// is loaded; readyStateChanges() counts the first control's ready-state notifications.
#include "PageObject.h"
#include "Sites.h"

#include <activscp.h>
#include <objsafe.h>
#include <ocidl.h>
#include <olectl.h>
#include <windows.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

// The control's class id, passed to CoCreateInstance in createControl.
const CLSID controlClass = {
    0x4f1e2a7c, 0x93d5, 0x5b08, {0xb6, 0xe1, 0x2c, 0x7d, 0x90, 0xa4, 0xf3, 0xb5}};
// The script engine's class id, created in setUpPage.
const CLSID jscriptClass = {
    0xf414c260, 0x6ac0, 0x11cf, {0xb6, 0xd1, 0x00, 0xaa, 0x00, 0xbb, 0xbb, 0x58}};
// SCRIPTLANGUAGEVERSION_ES5 of the JScript engine, with the HTML flag a browser gives it (the
// engine takes an ES5 version only with that flag).
constexpr LONG es5 = 0x102 | 0x400;

// Converts in two passes: the first call measures and the second fills. The explicit length keeps
// embedded NULs and leaves out a terminator. Empty text returns at once, because a zero-length
// conversion reports 0, which is the failure value.
std::string utf8(const std::wstring& text) {
    if (text.empty())
        return {};
    const int size = WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()),
                                         nullptr, 0, nullptr, nullptr);
    std::string out(size, '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), size,
                        nullptr, nullptr);
    return out;
}

// Does the same two-pass conversion as utf8, in the other direction. It turns page files, read as
// UTF-8 bytes, into the wide text the engine parses.
std::wstring wide(const std::string& text) {
    if (text.empty())
        return {};
    const int size =
        MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring out(size, L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), out.data(), size);
    return out;
}

// Each newline is replaced with the two characters \n, so a message stays on one output line;
// "a\nb" prints as a\nb. Flushing makes each line visible to a watching driver at once.
void print(const std::wstring& line) {
    std::string text = utf8(line);
    for (std::size_t at = text.find('\n'); at != std::string::npos; at = text.find('\n', at))
        text.replace(at, 1, "\\n");
    std::printf("%s\n", text.c_str());
    std::fflush(stdout);
}

// An empty variant prints as undefined. A value that cannot be converted to BSTR prints as
// [object]. SysStringLen copies the whole string, embedded NULs included.
std::wstring textOf(VARIANT* value) {
    VARIANT text;
    VariantInit(&text);
    if (value->vt == VT_EMPTY)
        return L"undefined";
    if (FAILED(VariantChangeType(&text, value, 0, VT_BSTR)))
        return L"[object]";
    std::wstring result(text.bstrVal, SysStringLen(text.bstrVal));
    VariantClear(&text);
    return result;
}

// One control and everything removeControl must undo. The entry owns one reference to each
// non-null pointer. point, sink and cookie are set only when the control offers property-change
// notification.
struct Control {
    IOleObject* object = nullptr;
    IDispatch* dispatch = nullptr;
    IConnectionPoint* point = nullptr;
    PropertySink* sink = nullptr;
    DWORD cookie = 0;
};

// due is a GetTickCount value. function holds a reference added by setTimeout and released when
// the timer runs, is cleared or is dropped in tearDown.
struct Timer {
    DWORD due;
    IDispatch* function;
};

class Container {
public:
    int run(int argc, wchar_t* argv[]);

private:
    bool setUpPage(const std::wstring& address);
    bool parseFile(const std::wstring& path);
    IDispatch* createControl(const std::vector<std::pair<std::wstring, std::wstring>>& params);
    void removeControl(Control& control);
    void runDueTimers();
    DWORD nextTimerWait() const;
    void tearDown();

    IActiveScript* m_engine = nullptr;
    IActiveScriptParse* m_parse = nullptr;
    PageObject* m_window = nullptr;
    PageDocument* m_document = nullptr;
    // Handed to each ClientSite as the control's element.
    PageObject* m_element = nullptr;
    std::vector<Control> m_controls;
    // Ordered by id, so timers that fall due together run in creation order. Ids start at 1.
    std::map<int, Timer> m_timers;
    int m_nextTimer = 1;
    // Set by the first kvTest.done call; it ends the message loop.
    bool m_done = false;
    bool m_passed = false;
    bool m_setUpFailed = false;
};

// Returns the control's IDispatch, still owned by its entry in m_controls, or null if creation or
// the safety check fails. Each call appends an entry, but the "plugin" item always resolves to the
// first entry.
IDispatch*
Container::createControl(const std::vector<std::pair<std::wstring, std::wstring>>& params) {
    Control control;
    HRESULT hr = CoCreateInstance(controlClass, nullptr, CLSCTX_INPROC_SERVER, IID_IOleObject,
                                  reinterpret_cast<void**>(&control.object));
    if (FAILED(hr)) {
        print(L"container: the control cannot be created: 0x" + std::to_wstring(hr));
        return nullptr;
    }
    DWORD status = 0;
    // The misc status decides when the site is set. Controls with OLEMISC_SETCLIENTSITEFIRST get
    // it before their properties load; the others get it afterwards, just before activation.
    control.object->GetMiscStatus(DVASPECT_CONTENT, &status);
    auto* site = new ClientSite(m_document, m_element);
    if (status & OLEMISC_SETCLIENTSITEFIRST)
        control.object->SetClientSite(site);

    // The browser refuses a control that will not be safe for the page's script and data.
    IObjectSafety* safety = nullptr;
    bool safe = SUCCEEDED(
        control.object->QueryInterface(IID_IObjectSafety, reinterpret_cast<void**>(&safety)));
    if (safe) {
        // Both options must be accepted: scripting through IDispatchEx, and initialisation from a
        // property bag. If either is refused, the control is refused.
        safe = SUCCEEDED(safety->SetInterfaceSafetyOptions(IID_IDispatchEx,
                                                           INTERFACESAFE_FOR_UNTRUSTED_CALLER,
                                                           INTERFACESAFE_FOR_UNTRUSTED_CALLER)) &&
               SUCCEEDED(safety->SetInterfaceSafetyOptions(IID_IPersistPropertyBag,
                                                           INTERFACESAFE_FOR_UNTRUSTED_DATA,
                                                           INTERFACESAFE_FOR_UNTRUSTED_DATA));
        safety->Release();
    }
    if (!safe) {
        print(L"container: the control is not safe for scripting");
        site->Release();
        control.object->Release();
        return nullptr;
    }

    IConnectionPointContainer* points = nullptr;
    if (SUCCEEDED(control.object->QueryInterface(IID_IConnectionPointContainer,
                                                 reinterpret_cast<void**>(&points)))) {
        // Without this connection point there is no sink, and readyStateChanges reports 0. If
        // Advise fails, the cookie stays 0.
        if (SUCCEEDED(points->FindConnectionPoint(IID_IPropertyNotifySink, &control.point))) {
            control.sink = new PropertySink();
            control.point->Advise(control.sink, &control.cookie);
        }
        points->Release();
    }

    IPersistPropertyBag* persist = nullptr;
    if (SUCCEEDED(control.object->QueryInterface(IID_IPersistPropertyBag,
                                                 reinterpret_cast<void**>(&persist)))) {
        // With no parameters the control is initialised as new, as for an object with no param
        // elements. kvHost.createControl always takes this path.
        if (params.empty()) {
            persist->InitNew();
        } else {
            auto* bag = new PropertyBag(params);
            persist->Load(bag, nullptr);
            bag->Release();
        }
        persist->Release();
    }
    if (!(status & OLEMISC_SETCLIENTSITEFIRST))
        control.object->SetClientSite(site);
    control.object->DoVerb(OLEIVERB_INPLACEACTIVATE, nullptr, site, 0, nullptr, nullptr);
    // The site was made with one reference. Releasing it here leaves the control as its holder.
    site->Release();

    // Failure is not checked. A null dispatch makes this function return null even though the
    // entry was added.
    control.object->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&control.dispatch));
    m_controls.push_back(control);
    return control.dispatch;
}

void Container::removeControl(Control& control) {
    // Entries already removed have a null object, so a second removal returns here.
    if (!control.object)
        return;
    if (control.point) {
        // The connection is undone first so that no notifications reach the sink. The site is
        // detached after Close, and the sink is released last.
        control.point->Unadvise(control.cookie);
        control.point->Release();
    }
    control.object->Close(OLECLOSE_NOSAVE);
    control.object->SetClientSite(nullptr);
    if (control.dispatch)
        control.dispatch->Release();
    control.object->Release();
    if (control.sink)
        control.sink->Release();
    // The entry is emptied but stays in the vector. The first control therefore stays at index 0,
    // and "plugin" and readyStateChanges see its null fields.
    control = Control{};
}

bool Container::parseFile(const std::wstring& path) {
    std::ifstream in(path.c_str(), std::ios::binary);
    if (!in) {
        print(L"kv-test: LOAD FAILED " + path);
        return false;
    }
    std::ostringstream text;
    text << in.rdbuf();
    const std::wstring code = wide(text.str());
    EXCEPINFO exception{};
    // Neither the result nor the exception is used. Only a file that cannot be opened makes
    // parseFile return false.
    m_parse->ParseScriptText(code.c_str(), nullptr, nullptr, nullptr, 0, 0, SCRIPTTEXT_ISVISIBLE,
                             nullptr, &exception);
    // Frees any strings the engine put in the EXCEPINFO; SysFreeString on null does nothing.
    SysFreeString(exception.bstrSource);
    SysFreeString(exception.bstrDescription);
    SysFreeString(exception.bstrHelpFile);
    return true;
}

bool Container::setUpPage(const std::wstring& address) {
    m_window = PageObject::Create();
    m_document = PageDocument::Create();
    m_element = PageObject::Create();
    // window.document, document.parentWindow and window.window refer to one another, which is why
    // tearDown clears these objects.
    m_document->SetObject(L"parentWindow", m_window);
    m_window->SetObject(L"document", m_document);
    m_window->SetObject(L"window", m_window);
    const std::size_t scheme = address.find(L"://");
    if (scheme != std::wstring::npos) {
        PageObject* location = PageObject::Create();
        const auto setText = [location](const wchar_t* name, const std::wstring& text) {
            VARIANT value;
            VariantInit(&value);
            value.vt = VT_BSTR;
            value.bstrVal = SysAllocString(text.c_str());
            location->SetProperty(name, value);
            VariantClear(&value);
        };
        setText(L"protocol", address.substr(0, scheme + 1));
        setText(L"host", address.substr(scheme + 3));
        setText(L"href", address);
        m_window->SetObject(L"location", location);
        m_document->SetObject(L"location", location);
        location->Release();
    }

    PageObject* console = PageObject::Create();
    // Joins the arguments with single spaces, each converted by textOf.
    console->SetMethod(L"log", [](const std::vector<VARIANT*>& args, VARIANT*) {
        std::wstring line;
        for (VARIANT* arg : args)
            line += (line.empty() ? L"" : L" ") + textOf(arg);
        print(L"console: " + line);
        return S_OK;
    });
    m_window->SetObject(L"console", console);
    console->Release();

    PageObject* test = PageObject::Create();
    test->SetMethod(L"done", [this](const std::vector<VARIANT*>& args, VARIANT*) {
        VARIANT passed;
        VariantInit(&passed);
        // The verdict is pass only if the first argument converts to a true boolean. done(1, "x")
        // passes; done() fails.
        const bool ok = !args.empty() &&
                        SUCCEEDED(VariantChangeType(&passed, args[0], 0, VT_BOOL)) &&
                        passed.boolVal == VARIANT_TRUE;
        const std::wstring summary = args.size() > 1 ? textOf(args[1]) : L"";
        // Later calls are printed as ignored and leave the first verdict standing.
        if (m_done) {
            print(L"kv-test: (ignored) " + std::wstring(ok ? L"PASS " : L"FAIL ") + summary);
            return S_OK;
        }
        m_done = true;
        m_passed = ok;
        print(L"kv-test: " + std::wstring(ok ? L"PASS " : L"FAIL ") + summary);
        return S_OK;
    });
    m_window->SetObject(L"kvTest", test);
    test->Release();

    m_window->SetMethod(L"setTimeout", [this](const std::vector<VARIANT*>& args, VARIANT* result) {
        // Only a function object is accepted; a string of code is refused.
        if (args.empty() || args[0]->vt != VT_DISPATCH || !args[0]->pdispVal)
            return E_INVALIDARG;
        VARIANT delay;
        VariantInit(&delay);
        // A missing or unconvertible delay becomes 0, and a negative one is clamped to 0. The due
        // time may wrap around the tick counter; runDueTimers allows for that.
        const LONG ms = args.size() > 1 && SUCCEEDED(VariantChangeType(&delay, args[1], 0, VT_I4))
                            ? delay.lVal
                            : 0;
        // The timer map keeps this reference until the timer runs or is cleared.
        args[0]->pdispVal->AddRef();
        const int id = m_nextTimer++;
        m_timers[id] =
            Timer{GetTickCount() + static_cast<DWORD>(ms < 0 ? 0 : ms), args[0]->pdispVal};
        if (result) {
            result->vt = VT_I4;
            result->lVal = id;
        }
        return S_OK;
    });
    m_window->SetMethod(L"clearTimeout", [this](const std::vector<VARIANT*>& args, VARIANT*) {
        VARIANT id;
        VariantInit(&id);
        // An unknown id or a non-number does nothing and still succeeds.
        if (!args.empty() && SUCCEEDED(VariantChangeType(&id, args[0], 0, VT_I4))) {
            const auto found = m_timers.find(id.lVal);
            if (found != m_timers.end()) {
                found->second.function->Release();
                m_timers.erase(found);
            }
        }
        return S_OK;
    });
    m_window->SetMethod(L"execScript", [this](const std::vector<VARIANT*>& args, VARIANT*) {
        if (args.empty())
            return E_INVALIDARG;
        const std::wstring code = textOf(args[0]);
        EXCEPINFO exception{};
        // Runs the text in the same engine and returns the engine's HRESULT, so the calling script
        // sees a failure.
        const HRESULT hr = m_parse->ParseScriptText(code.c_str(), nullptr, nullptr, nullptr, 0, 0,
                                                    SCRIPTTEXT_ISVISIBLE, nullptr, &exception);
        SysFreeString(exception.bstrSource);
        SysFreeString(exception.bstrDescription);
        SysFreeString(exception.bstrHelpFile);
        return hr;
    });

    PageObject* host = PageObject::Create();
    host->SetMethod(L"removeControl", [this](const std::vector<VARIANT*>&, VARIANT*) {
        // Removes every control, not just the first.
        for (Control& control : m_controls)
            removeControl(control);
        return S_OK;
    });
    host->SetMethod(L"createControl", [this](const std::vector<VARIANT*>&, VARIANT* result) {
        IDispatch* made = createControl({});
        if (!made)
            return E_FAIL;
        if (result) {
            // The result gets a reference of its own; the entry in m_controls keeps the other.
            made->AddRef();
            result->vt = VT_DISPATCH;
            result->pdispVal = made;
        }
        return S_OK;
    });
    host->SetMethod(L"canUnloadNow", [](const std::vector<VARIANT*>&, VARIANT* result) {
        // GetModuleHandleW only finds a module that is already loaded; it neither loads one nor
        // keeps it loaded. Without the module or its export the result is -1; otherwise it is the
        // HRESULT itself.
        const HMODULE module = GetModuleHandleW(L"npkestrova.dll");
        using CanUnload = HRESULT(STDAPICALLTYPE*)();
        const auto canUnload = module ? reinterpret_cast<CanUnload>(reinterpret_cast<void*>(
                                            GetProcAddress(module, "DllCanUnloadNow")))
                                      : nullptr;
        if (result) {
            result->vt = VT_I4;
            result->lVal = canUnload ? canUnload() : -1;
        }
        return S_OK;
    });
    host->SetMethod(L"moduleLoaded", [](const std::vector<VARIANT*>& args, VARIANT* result) {
        if (result) {
            result->vt = VT_BOOL;
            // With no argument the result is false.
            result->boolVal = !args.empty() && GetModuleHandleW(textOf(args[0]).c_str())
                                  ? VARIANT_TRUE
                                  : VARIANT_FALSE;
        }
        return S_OK;
    });
    host->SetMethod(L"readyStateChanges", [this](const std::vector<VARIANT*>&, VARIANT* result) {
        if (result) {
            result->vt = VT_I4;
            // Reads the first control's sink count under DISPID_READYSTATE, or 0 if there is no
            // first control or it has no sink.
            result->lVal = m_controls.empty() || !m_controls[0].sink
                               ? 0
                               : m_controls[0].sink->changes[DISPID_READYSTATE];
        }
        return S_OK;
    });
    m_window->SetObject(L"kvHost", host);
    host->Release();

    HRESULT hr = CoCreateInstance(jscriptClass, nullptr, CLSCTX_INPROC_SERVER, IID_IActiveScript,
                                  reinterpret_cast<void**>(&m_engine));
    // If either step fails, setUpPage returns false and run exits with 4. tearDown copes with
    // m_engine set while m_parse is null.
    if (FAILED(hr) || FAILED(m_engine->QueryInterface(IID_IActiveScriptParse,
                                                      reinterpret_cast<void**>(&m_parse)))) {
        print(L"container: no JScript engine");
        return false;
    }
    IActiveScriptProperty* property = nullptr;
    // An engine without IActiveScriptProperty keeps its default language version.
    if (SUCCEEDED(m_engine->QueryInterface(IID_IActiveScriptProperty,
                                           reinterpret_cast<void**>(&property)))) {
        VARIANT version;
        VariantInit(&version);
        version.vt = VT_I4;
        version.lVal = es5;
        property->SetProperty(SCRIPTPROP_INVOKEVERSIONING, nullptr, &version);
        property->Release();
    }
    auto* site = new ScriptSite(
        [this](const std::wstring& name) -> IUnknown* {
            IUnknown* item = nullptr;
            if (name == L"window")
                item = static_cast<IDispatchEx*>(m_window);
            else if (name == L"plugin" && !m_controls.empty() && m_controls[0].dispatch)
                item = m_controls[0].dispatch;
            if (item)
                item->AddRef();
            return item;
        },
        [](const std::wstring& text) { print(L"console: " + text); });
    m_engine->SetScriptSite(site);
    site->Release();
    m_parse->InitNew();
    // Global members make setTimeout, console and the rest callable without "window.". The plugin
    // can only be reached by its name.
    m_engine->AddNamedItem(L"window", SCRIPTITEM_ISVISIBLE | SCRIPTITEM_GLOBALMEMBERS);
    m_engine->AddNamedItem(L"plugin", SCRIPTITEM_ISVISIBLE);
    // Started now so that early files run before the control exists. Events are connected only
    // after the page files, in run.
    m_engine->SetScriptState(SCRIPTSTATE_STARTED);

    // The window also shows the script's global variables and functions, as a browser's does.
    IDispatch* global = nullptr;
    if (SUCCEEDED(m_engine->GetScriptDispatch(nullptr, &global)) && global) {
        IDispatchEx* globalEx = nullptr;
        if (SUCCEEDED(
                global->QueryInterface(IID_IDispatchEx, reinterpret_cast<void**>(&globalEx)))) {
            m_window->SetFallback(globalEx);
            globalEx->Release();
        }
        global->Release();
    }
    return true;
}

void Container::runDueTimers() {
    // The signed difference allows for the tick counter wrapping: with due 0xFFFFFFF0 and now 0x10
    // the difference is 0x20, so the timer is due.
    const DWORD now = GetTickCount();
    std::vector<int> due;
    for (const auto& [id, timer] : m_timers) {
        if (static_cast<LONG>(now - timer.due) >= 0)
            due.push_back(id);
    }
    // Ids are collected first because the callbacks may add or clear timers, which would break
    // iteration over the map. Timers added during this pass wait for the next one.
    for (int id : due) {
        const auto found = m_timers.find(id);
        if (found == m_timers.end())
            continue; // cleared by an earlier timer
        IDispatch* function = found->second.function;
        // Erased before the call, so a callback that clears its own id finds nothing. The
        // reference held by this local is released only after Invoke.
        m_timers.erase(found);
        DISPPARAMS none{nullptr, nullptr, 0, 0};
        VARIANT result;
        VariantInit(&result);
        function->Invoke(DISPID_VALUE, IID_NULL, LOCALE_USER_DEFAULT, DISPATCH_METHOD, &none,
                         &result, nullptr, nullptr);
        VariantClear(&result);
        function->Release();
    }
}

DWORD Container::nextTimerWait() const {
    // Capped at 50 ms, so the loop rechecks the verdict and the deadline at least that often. With
    // timers due in 30 and 80 ms the result is 30; with any timer overdue it is 0.
    DWORD wait = 50;
    const DWORD now = GetTickCount();
    for (const auto& [id, timer] : m_timers) {
        const LONG left = static_cast<LONG>(timer.due - now);
        wait = left <= 0 ? 0 : std::min<DWORD>(wait, static_cast<DWORD>(left));
    }
    return wait;
}

void Container::tearDown() {
    // Controls and timer functions go first, while the engine is still open. The engine is then
    // disconnected and closed before its interfaces are released, and the page objects are cleared
    // last.
    for (Control& control : m_controls)
        removeControl(control);
    for (auto& [id, timer] : m_timers)
        timer.function->Release();
    m_timers.clear();
    if (m_engine) {
        m_engine->SetScriptState(SCRIPTSTATE_DISCONNECTED);
        m_engine->Close();
    }
    if (m_parse)
        m_parse->Release();
    if (m_engine)
        m_engine->Release();
    // The page objects refer to each other; emptying them ends the cycles.
    for (PageObject* object : {m_window, static_cast<PageObject*>(m_document), m_element}) {
        if (object) {
            object->Clear();
            object->Release();
        }
    }
}

int Container::run(int argc, wchar_t* argv[]) {
    // The default time limit is 60 seconds.
    int timeout = 60;
    std::wstring address;
    std::vector<std::pair<std::wstring, std::wstring>> params;
    std::vector<std::wstring> early, pages;
    for (int i = 1; i < argc; ++i) {
        const std::wstring arg = argv[i];
        // An option without a following value is taken as a page file. _wtoi gives 0 for text, and
        // a limit of 0 ends in TIME LIMIT at once.
        if (arg == L"--timeout" && i + 1 < argc) {
            timeout = _wtoi(argv[++i]);
        } else if (arg == L"--location" && i + 1 < argc) {
            address = argv[++i];
        } else if (arg == L"--param" && i + 1 < argc) {
            const std::wstring pair = argv[++i];
            // "a=b=c" gives name a and value b=c. Without '=' the value is empty.
            const auto equals = pair.find(L'=');
            params.emplace_back(pair.substr(0, equals),
                                equals == std::wstring::npos ? L"" : pair.substr(equals + 1));
        } else if (arg == L"--early" && i + 1 < argc) {
            early.push_back(argv[++i]);
        } else {
            pages.push_back(arg);
        }
    }
    if (pages.empty()) {
        std::fprintf(stderr, "usage: kv_ax_container [--timeout S] [--location URL] [--param "
                             "N=V]... [--early FILE]... FILE...\n");
        return 4;
    }

    int code = 4;
    if (setUpPage(address)) {
        bool loaded = true;
        // Short-circuits, so no file after a missing one is parsed.
        for (const std::wstring& file : early)
            loaded = loaded && parseFile(file);
        // The control is made only after the early files load. Running out of early files gives 3,
        // and a control that fails to be made gives 4.
        if (loaded && createControl(params)) {
            for (const std::wstring& file : pages)
                loaded = loaded && parseFile(file);
            m_engine->SetScriptState(SCRIPTSTATE_CONNECTED);
            // The deadline is kept as a tick count and compared through a signed difference, as in
            // runDueTimers.
            const DWORD end = GetTickCount() + static_cast<DWORD>(timeout) * 1000;
            while (loaded && !m_done && static_cast<LONG>(GetTickCount() - end) < 0) {
                // Sleeps until a message arrives or the next timer falls due. It then dispatches
                // every queued message, so control callbacks delivered as window messages reach
                // the script, and runs the due timers.
                MsgWaitForMultipleObjects(0, nullptr, FALSE, nextTimerWait(), QS_ALLINPUT);
                MSG message;
                while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
                    TranslateMessage(&message);
                    DispatchMessageW(&message);
                }
                runDueTimers();
            }
            // A missing page file takes precedence over any verdict.
            if (!loaded) {
                code = 3;
            } else if (!m_done) {
                print(L"kv-test: TIME LIMIT no verdict within " + std::to_wstring(timeout) + L" s");
                code = 2;
            } else {
                code = m_passed ? 0 : 1;
            }
        } else {
            code = loaded ? 4 : 3;
        }
    }
    // Runs on every path, including a failed setUpPage, which can leave some objects created.
    tearDown();
    return code;
}

} // namespace

int wmain(int argc, wchar_t* argv[]) {
    // OLE initialisation, not plain COM, gives the single-threaded apartment that in-place
    // activation needs.
    if (FAILED(OleInitialize(nullptr)))
        return 4;
    int code;
    {
        // The container is scoped so it is destroyed before CoFreeUnusedLibraries can unload DLLs
        // that no longer have objects, and before OleUninitialize.
        Container container;
        code = container.run(argc, argv);
    }
    CoFreeUnusedLibraries();
    OleUninitialize();
    return code;
}
