// The COM back end: late-bound calls through IDispatch on the thread that created the object.
// Compiled everywhere but empty outside Windows, so one source list serves every platform.
#ifdef _WIN32

#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#include <objbase.h>
#include <oleauto.h>

#include <climits>
#include <cstdio>
#include <limits>
#include <new>

#include "automation/object.hpp"

namespace automation {

namespace {

// The size is passed explicitly, so no terminator is counted: "ż" is two bytes and gives a length
// of 1. Malformed UTF-8 throws here, whereas narrow substitutes characters.
std::wstring widen(std::string_view utf8) {
    // MultiByteToWideChar rejects a zero length, so without this return an empty text would be
    // reported as invalid UTF-8.
    if (utf8.empty()) return {};
    if (utf8.size() > static_cast<std::size_t>(INT_MAX)) throw Error("Tekst jest zbyt długi dla COM");
    const int size = static_cast<int>(utf8.size());
    const int length = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), size, nullptr, 0);
    if (length <= 0) throw Error("Tekst nie jest poprawnym UTF-8: " + std::string(utf8));
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, utf8.data(), size, wide.data(), length);
    return wide;
}

// Unpaired surrogates become U+FFFD rather than failing: the text is only ever shown or compared.
std::string narrow(const wchar_t* wide, std::size_t count) {
    if (count == 0) return {};
    if (count > static_cast<std::size_t>(INT_MAX)) count = static_cast<std::size_t>(INT_MAX);
    const int size = static_cast<int>(count);
    const int length = WideCharToMultiByte(CP_UTF8, 0, wide, size, nullptr, 0, nullptr, nullptr);
    if (length <= 0) return {};
    std::string utf8(static_cast<std::size_t>(length), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide, size, utf8.data(), length, nullptr, nullptr);
    return utf8;
}

std::string from_bstr(BSTR text) { return text ? narrow(text, SysStringLen(text)) : std::string(); }

std::string hex_code(HRESULT hr) {
    char code[16];
    std::snprintf(code, sizeof code, "0x%08lX", static_cast<unsigned long>(hr));
    return code;
}

// The system's own description of an HRESULT, in the user's language, with the code itself.
std::string hresult_text(HRESULT hr) {
    wchar_t* buffer = nullptr;
    // With ALLOCATE_BUFFER the function allocates the text itself and stores its address through
    // the cast pointer, so LocalFree has to release it. IGNORE_INSERTS is needed because no
    // arguments are passed for placeholders such as %1.
    const DWORD length =
        FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                       nullptr, static_cast<DWORD>(hr), 0, reinterpret_cast<LPWSTR>(&buffer), 0, nullptr);
    std::string text;
    if (length > 0 && buffer) text = narrow(buffer, length);
    if (buffer) LocalFree(buffer);
    while (!text.empty() && (text.back() == '\r' || text.back() == '\n' || text.back() == ' ')) text.pop_back();
    if (text.empty()) return "HRESULT " + hex_code(hr);
    return text + " (HRESULT " + hex_code(hr) + ")";
}

// COM stays initialised until the thread ends. It is deliberately never uninitialised: objects may
// still be released during process exit, and releasing a proxy after CoUninitialize is not allowed.
void ensure_com_on_this_thread() {
    // Apartment membership belongs to a thread, so the flag does too. It is set only after
    // success, so a thread whose attempt threw tries again on the next call.
    thread_local bool initialised = false;
    if (initialised) return;
    const HRESULT hr = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    // RPC_E_CHANGED_MODE: the thread already joined the multithreaded apartment, which serves as well.
    if (FAILED(hr) && hr != RPC_E_CHANGED_MODE) throw Error("Nie można zainicjować COM: " + hresult_text(hr));
    initialised = true;
}

// Clears every VARIANT of an argument array however the call ends.
class VariantArray {
public:
    // VariantClear reads the type tag, so each slot is initialised before anything is stored. If
    // to_variant throws halfway through the arguments, the unfilled slots are still VT_EMPTY and
    // clearing them does nothing.
    explicit VariantArray(std::size_t count) : items_(count) {
        for (auto& item : items_) VariantInit(&item);
    }
    ~VariantArray() {
        for (auto& item : items_) VariantClear(&item);
    }
    // A copy would hold the same BSTR and interface pointers, and both destructors would free
    // them.
    VariantArray(const VariantArray&) = delete;
    VariantArray& operator=(const VariantArray&) = delete;
    VARIANT& operator[](std::size_t index) { return items_[index]; }
    VARIANT* data() { return items_.empty() ? nullptr : items_.data(); }
    std::size_t size() const { return items_.size(); }

private:
    std::vector<VARIANT> items_;
};

// Wraps one IDispatch reference. get, set and call differ only in the flags and arguments they
// hand to invoke, which resolves names, converts arguments with to_variant, calls the server and
// turns the result back with from_variant. Object results become new DispatchObjects with a longer
// label, so a message can name the whole chain.
class DispatchObject final : public Object {
public:
    // Takes over one reference of `dispatch`. `label` is the chain of names that led here, for messages.
    DispatchObject(IDispatch* dispatch, std::string label) : dispatch_(dispatch), label_(std::move(label)) {}
    ~DispatchObject() override {
        if (dispatch_) dispatch_->Release();
    }
    DispatchObject(const DispatchObject&) = delete;
    DispatchObject& operator=(const DispatchObject&) = delete;

    IDispatch* dispatch() const { return dispatch_; }

    Value get(const std::string& name) override { return invoke(name, DISPATCH_PROPERTYGET, {}, {}, nullptr); }

    void set(const std::string& name, const Value& value) override {
        invoke(name, DISPATCH_PROPERTYPUT, {}, {}, &value);
    }

    // Methods and parameterised properties (Slides.Item) are reached alike, as late-bound clients do.
    Value call(const std::string& name, const Args& args, const NamedArgs& named) override {
        return invoke(name, DISPATCH_METHOD | DISPATCH_PROPERTYGET, args, named, nullptr);
    }

private:
    // The object from create_object has an empty label, so the chain starts with the member:
    // "Slides", then "Slides.Item".
    std::string member(const std::string& name) const { return label_.empty() ? name : label_ + "." + name; }

    Value invoke(const std::string& name, WORD flags, const Args& args, const NamedArgs& named, const Value* put);
    // Expects `out` freshly initialised, because its old content is overwritten without being
    // cleared. Whatever is stored belongs to `out` and is freed by VariantClear.
    void to_variant(const Value& value, VARIANT& out) const;
    Value from_variant(const VARIANT& in, const std::string& label) const;
    [[noreturn]] void fail(const std::string& name, HRESULT hr, EXCEPINFO& info, UINT arg_error, const Args& args,
                           const NamedArgs& named) const;

    IDispatch* dispatch_;
    std::string label_;
};

void DispatchObject::to_variant(const Value& value, VARIANT& out) const {
    const auto& storage = value.storage();
    if (const auto* number = std::get_if<std::int64_t>(&storage)) {
        // Values that fit 32 bits go as VT_I4 and the rest as VT_I8: 2147483647 is sent as VT_I4,
        // 2147483648 as VT_I8.
        if (*number >= std::numeric_limits<LONG>::min() && *number <= std::numeric_limits<LONG>::max()) {
            V_VT(&out) = VT_I4;
            V_I4(&out) = static_cast<LONG>(*number);
        } else {
            V_VT(&out) = VT_I8;
            V_I8(&out) = *number;
        }
    } else if (const auto* real = std::get_if<double>(&storage)) {
        V_VT(&out) = VT_R8;
        V_R8(&out) = *real;
    } else if (const auto* flag = std::get_if<bool>(&storage)) {
        // VARIANT_TRUE is -1, which is also Office's msoTrue, so tri-state parameters take it as well.
        V_VT(&out) = VT_BOOL;
        V_BOOL(&out) = *flag ? VARIANT_TRUE : VARIANT_FALSE;
    } else if (const auto* text = std::get_if<std::string>(&storage)) {
        const std::wstring wide = widen(*text);
        // The explicit length keeps embedded nulls, and an empty text still gives a non-null BSTR,
        // so null here means the allocation failed. The type tag is set after that check, so on
        // failure the slot stays empty.
        BSTR copy = SysAllocStringLen(wide.data(), static_cast<UINT>(wide.size()));
        if (!copy) throw std::bad_alloc();
        V_VT(&out) = VT_BSTR;
        V_BSTR(&out) = copy;
    } else if (const auto* object = std::get_if<ObjectPtr>(&storage); object && *object) {
        const auto* com = dynamic_cast<const DispatchObject*>(object->get());
        if (!com) throw Error("Obiekt spoza COM nie może być argumentem wywołania COM");
        // The VARIANT needs a reference of its own, since VariantClear will release one after the
        // call.
        com->dispatch()->AddRef();
        V_VT(&out) = VT_DISPATCH;
        V_DISPATCH(&out) = com->dispatch();
    } else {
        // An empty value leaves an optional parameter out.
        V_VT(&out) = VT_ERROR;
        V_ERROR(&out) = DISP_E_PARAMNOTFOUND;
    }
}

Value DispatchObject::from_variant(const VARIANT& in, const std::string& label) const {
    // The const_casts below are for SDK headers (mingw-w64) that declare the source VARIANT without
    // const; the calls only read it.
    if (V_VT(&in) & VT_BYREF) {
        VARIANT plain;
        VariantInit(&plain);
        // VariantCopyInd follows the reference and gives `plain` its own copy without the VT_BYREF
        // flag, so the recursive call below goes straight to the switch. `plain` then has to be
        // cleared on both the normal and the throwing path.
        const HRESULT hr = VariantCopyInd(&plain, const_cast<VARIANT*>(&in));
        if (FAILED(hr)) throw Error(label + ": " + hresult_text(hr));
        try {
            Value value = from_variant(plain, label);
            VariantClear(&plain);
            return value;
        } catch (...) {
            VariantClear(&plain);
            throw;
        }
    }
    switch (V_VT(&in)) {
        case VT_EMPTY:
        case VT_NULL:
        case VT_ERROR:  // an omitted value
            return {};
        case VT_I1: return static_cast<std::int64_t>(V_I1(&in));
        case VT_I2: return static_cast<std::int64_t>(V_I2(&in));
        case VT_I4: return static_cast<std::int64_t>(V_I4(&in));
        case VT_INT: return static_cast<std::int64_t>(V_INT(&in));
        case VT_I8: return static_cast<std::int64_t>(V_I8(&in));
        case VT_UI1: return static_cast<std::int64_t>(V_UI1(&in));
        case VT_UI2: return static_cast<std::int64_t>(V_UI2(&in));
        case VT_UI4: return static_cast<std::int64_t>(V_UI4(&in));
        case VT_UINT: return static_cast<std::int64_t>(V_UINT(&in));
        case VT_UI8:
            // Above 9223372036854775807 the value does not fit int64, so it becomes a double at
            // the price of precision: 18446744073709551615 comes back as 18446744073709551616.
            if (V_UI8(&in) > static_cast<ULONGLONG>(std::numeric_limits<std::int64_t>::max()))
                return static_cast<double>(V_UI8(&in));
            return static_cast<std::int64_t>(V_UI8(&in));
        case VT_R4: return static_cast<double>(V_R4(&in));
        case VT_R8: return V_R8(&in);
        case VT_CY:
        case VT_DATE:
        case VT_DECIMAL: {
            VARIANT real;
            VariantInit(&real);
            // Currency, dates and decimals are all reduced to a double; a date becomes a count of
            // days with the time of day as its fraction, so noon adds 0.5. The converted VARIANT
            // holds a plain number and needs no VariantClear.
            const HRESULT hr = VariantChangeType(&real, const_cast<VARIANT*>(&in), 0, VT_R8);
            if (FAILED(hr)) throw Error(label + ": " + hresult_text(hr));
            return V_R8(&real);
        }
        case VT_BOOL: return V_BOOL(&in) != VARIANT_FALSE;
        case VT_BSTR: return from_bstr(V_BSTR(&in));
        case VT_DISPATCH: {
            IDispatch* dispatch = V_DISPATCH(&in);
            if (!dispatch) return {};
            // The caller clears `in` and with it that reference, so the new wrapper needs one of
            // its own.
            dispatch->AddRef();
            return std::make_shared<DispatchObject>(dispatch, label);
        }
        case VT_UNKNOWN: {
            IUnknown* unknown = V_UNKNOWN(&in);
            if (!unknown) return {};
            IDispatch* dispatch = nullptr;
            // QueryInterface already returns an added reference, which the wrapper takes over, so
            // there is no AddRef as in the VT_DISPATCH case.
            const HRESULT hr = unknown->QueryInterface(IID_IDispatch, reinterpret_cast<void**>(&dispatch));
            if (FAILED(hr) || !dispatch)
                throw Error(label + ": obiekt nie obsługuje automatyzacji (IDispatch): " + hresult_text(hr));
            return std::make_shared<DispatchObject>(dispatch, label);
        }
        default:
            throw Error(label + ": nieobsługiwany typ wyniku (VARIANT " + std::to_string(V_VT(&in)) + ")");
    }
}

// Resolves the names, builds the argument array, calls the server and converts the result, in that
// order. `put` is non-null only for a property write, which comes with empty `args` and `named`.
Value DispatchObject::invoke(const std::string& name, WORD flags, const Args& args, const NamedArgs& named,
                             const Value* put) {
    const std::string label = member(name);
    if (!dispatch_) throw Error(label + ": brak obiektu");

    // The member's name first, then the names of the named arguments: one lookup resolves them all.
    std::vector<std::wstring> names;
    names.reserve(1 + named.size());
    names.push_back(widen(name));
    for (const auto& [argument, value] : named) names.push_back(widen(argument));
    std::vector<LPOLESTR> name_pointers;
    // The pointers are taken only once `names` is complete, since a growing vector moves its
    // strings, and short ones may keep their characters inside the string object.
    for (auto& wide : names) name_pointers.push_back(wide.data());
    // Prefilled with DISPID_UNKNOWN, so if the lookup fails before writing any id, the error
    // blames the member itself.
    std::vector<DISPID> ids(names.size(), DISPID_UNKNOWN);
    HRESULT hr = dispatch_->GetIDsOfNames(IID_NULL, name_pointers.data(), static_cast<UINT>(name_pointers.size()),
                                          LOCALE_USER_DEFAULT, ids.data());
    if (FAILED(hr)) {
        std::string unknown;
        if (ids[0] == DISPID_UNKNOWN) {
            unknown = name;
        } else {
            for (std::size_t i = 1; i < ids.size(); ++i)
                if (ids[i] == DISPID_UNKNOWN) unknown += (unknown.empty() ? "" : ", ") + named[i - 1].first;
        }
        throw Error(label + ": nieznana nazwa " + (unknown.empty() ? name : unknown) + ": " + hresult_text(hr));
    }

    // IDispatch wants the named arguments first and the positional ones after them in reverse order.
    const std::size_t named_count = put ? 1 : named.size();
    VariantArray arguments(named_count + args.size());
    std::vector<DISPID> named_ids;
    if (put) {
        // A property write must carry its value as a named argument with the id
        // DISPID_PROPERTYPUT; here it is the only entry in the array.
        to_variant(*put, arguments[0]);
        named_ids.push_back(DISPID_PROPERTYPUT);
    } else {
        for (std::size_t i = 0; i < named.size(); ++i) {
            to_variant(named[i].second, arguments[i]);
            named_ids.push_back(ids[i + 1]);
        }
    }
    // With one named argument and three positional ones, the named one takes slot 0, and args[0],
    // args[1] and args[2] go to slots 3, 2 and 1.
    for (std::size_t i = 0; i < args.size(); ++i) to_variant(args[i], arguments[named_count + args.size() - 1 - i]);

    DISPPARAMS params{};
    params.rgvarg = arguments.data();
    params.cArgs = static_cast<UINT>(arguments.size());
    params.rgdispidNamedArgs = named_ids.empty() ? nullptr : named_ids.data();
    params.cNamedArgs = static_cast<UINT>(named_ids.size());

    VARIANT result;
    VariantInit(&result);
    // Zeroed so that a server that fills nothing in leaves null strings, which fail can pass to
    // SysFreeString.
    EXCEPINFO info{};
    // Keeps this value when the server reports no argument position; fail tests for it before
    // naming an argument.
    UINT arg_error = static_cast<UINT>(-1);
    hr = dispatch_->Invoke(ids[0], IID_NULL, LOCALE_USER_DEFAULT, flags, &params, put ? nullptr : &result, &info,
                           &arg_error);
    if (FAILED(hr)) {
        VariantClear(&result);
        fail(label, hr, info, arg_error, args, put ? NamedArgs{} : named);
    }
    try {
        // from_variant takes its own copies and references, so `result` can be cleared straight
        // afterwards. It has to be cleared as well when the conversion throws, for instance on an
        // unsupported type.
        Value value = from_variant(result, label);
        VariantClear(&result);
        return value;
    } catch (...) {
        VariantClear(&result);
        throw;
    }
}

void DispatchObject::fail(const std::string& label, HRESULT hr, EXCEPINFO& info, UINT arg_error, const Args& args,
                          const NamedArgs& named) const {
    std::string text;
    if (hr == DISP_E_EXCEPTION) {
        // The server's own report, which is what a person can act on ("file not found", "locked", ...).
        if (info.pfnDeferredFillIn) info.pfnDeferredFillIn(&info);
        // A server may postpone building its report, so the deferred callback has to run before
        // the description is read.
        const std::string description = from_bstr(info.bstrDescription);
        // Servers set either scode or wCode. A wCode of 1004 is shown as 0x000003EC; when both are
        // zero, the generic DISP_E_EXCEPTION is used.
        const HRESULT code = info.scode != 0 ? info.scode : (info.wCode != 0 ? static_cast<HRESULT>(info.wCode) : hr);
        text = description.empty() ? hresult_text(code) : description + " (HRESULT " + hex_code(code) + ")";
    } else {
        text = hresult_text(hr);
        if ((hr == DISP_E_TYPEMISMATCH || hr == DISP_E_PARAMNOTFOUND) && arg_error != static_cast<UINT>(-1)) {
            // arg_error indexes the reversed array of IDispatch; turn it back into the caller's terms.
            if (arg_error < named.size()) {
                text += ", argument " + named[arg_error].first;
            } else if (arg_error - named.size() < args.size()) {
                // With one named and three positional arguments, an arg_error of 3 gives 3 - (3 -
                // 1) = 1, the caller's first argument, counted from 1.
                text += ", argument " + std::to_string(args.size() - (arg_error - named.size()));
            }
        }
    }
    // The caller of Invoke owns these strings. The description has been copied into `text` by now,
    // and SysFreeString ignores null.
    SysFreeString(info.bstrSource);
    SysFreeString(info.bstrDescription);
    SysFreeString(info.bstrHelpFile);
    throw Error(label + ": " + text);
}

}  // namespace

ObjectPtr create_object(const std::string& progid) {
    // Has to come first, because CoCreateInstance fails on a thread where COM is not initialised.
    ensure_com_on_this_thread();
    const std::wstring wide = widen(progid);
    CLSID clsid;
    HRESULT hr = CLSIDFromProgID(wide.c_str(), &clsid);
    if (FAILED(hr)) throw Error("Nie znaleziono klasy COM " + progid + ": " + hresult_text(hr));
    IDispatch* dispatch = nullptr;
    // A local server: PowerPoint runs in its own process.
    hr = CoCreateInstance(clsid, nullptr, CLSCTX_LOCAL_SERVER, IID_IDispatch, reinterpret_cast<void**>(&dispatch));
    if (FAILED(hr) || !dispatch) throw Error("Nie można utworzyć obiektu " + progid + ": " + hresult_text(hr));
    // The wrapper takes over the reference from CoCreateInstance. The empty label keeps the ProgID
    // out of later messages, which start at the first member name.
    return std::make_shared<DispatchObject>(dispatch, "");
}

}  // namespace automation

#endif  // _WIN32
