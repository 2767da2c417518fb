// Windows.Media.Ocr through the Windows Runtime, for one language. The
// runtime's entry points are looked up at run time, so the program also
// starts where the runtime is missing and only this engine reports itself
// unavailable.
//
// Every runtime object lives on one thread of the multithreaded apartment
// that this object owns; a read is handed to it and waited for, whatever
// apartment the caller's thread is in (Qt makes the UI thread an STA).
#include "platform/win32/winrt_abi.h"

#include <activation.h>
#include <roapi.h>

#include <atomic>
#include <condition_variable>
#include <exception>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <type_traits>

#include "platform/platform.h"
#include "platform/win32/wide.h"

namespace platform {
namespace {

using namespace win32::winrt;

std::string failure(const std::string& what, HRESULT hr) {
    return what + ": " + win32::error_text(static_cast<unsigned long>(hr));
}

// Only failure codes throw; other success codes such as S_FALSE pass.
void check(HRESULT hr, const char* what) {
    if (FAILED(hr)) throw std::runtime_error(failure(what, hr));
}

// The runtime functions, from combase.dll.
struct Runtime {
    // The types here are all that ties a pointer to its export: find() casts to them unchecked, so
    // each must match the real signature.
    HRESULT(WINAPI* initialize)(RO_INIT_TYPE) = nullptr;
    void(WINAPI* uninitialize)() = nullptr;
    HRESULT(WINAPI* get_activation_factory)(HSTRING, REFIID, void**) = nullptr;
    HRESULT(WINAPI* create_string)(const wchar_t*, UINT32, HSTRING*) = nullptr;
    HRESULT(WINAPI* delete_string)(HSTRING) = nullptr;
    const wchar_t*(WINAPI* string_buffer)(HSTRING, UINT32*) = nullptr;

    static const Runtime& get() {
        // Initialized once even with several threads calling. If the lambda throws, the static
        // stays uninitialized and the next call tries again.
        static const Runtime runtime = [] {
            Runtime r;
            // The library is not freed, so the pointers stay valid for the rest of the process.
            HMODULE combase = LoadLibraryW(L"combase.dll");
            if (!combase)
                throw std::runtime_error("the Windows Runtime is missing (combase.dll: " + win32::last_error_text() +
                                         ")");
            auto find = [combase](auto& f, const char* name) {
                f = reinterpret_cast<std::remove_reference_t<decltype(f)>>(
                    reinterpret_cast<void*>(GetProcAddress(combase, name)));
                if (!f)
                    throw std::runtime_error(std::string("the Windows Runtime is missing (combase.dll has no ") + name +
                                             ")");
            };
            find(r.initialize, "RoInitialize");
            find(r.uninitialize, "RoUninitialize");
            find(r.get_activation_factory, "RoGetActivationFactory");
            find(r.create_string, "WindowsCreateString");
            find(r.delete_string, "WindowsDeleteString");
            find(r.string_buffer, "WindowsGetStringRawBuffer");
            return r;
        }();
        return runtime;
    }
};

class String {
public:
    // If the creation fails, the constructor throws and the destructor does not run, so only a
    // created string is deleted.
    explicit String(const wchar_t* text) {
        check(Runtime::get().create_string(text, static_cast<UINT32>(wcslen(text)), &handle_), "WindowsCreateString");
    }
    ~String() { Runtime::get().delete_string(handle_); }
    String(const String&) = delete;
    String& operator=(const String&) = delete;
    HSTRING get() const { return handle_; }

private:
    HSTRING handle_ = nullptr;
};

// Takes ownership of h and deletes it, so callers must not use the handle afterwards. A null
// HSTRING is the runtime's empty string and gives empty text.
std::string text_of(HSTRING h) {
    UINT32 length = 0;
    const wchar_t* buffer = Runtime::get().string_buffer(h, &length);
    std::string text = buffer ? win32::narrow(std::wstring_view(buffer, length)) : std::string();
    Runtime::get().delete_string(h);
    return text;
}

// Owns one reference.
template <class T>
class Ref {
public:
    Ref() = default;
    Ref(const Ref&) = delete;
    Ref& operator=(const Ref&) = delete;
    Ref(Ref&& other) noexcept : p_(other.p_) { other.p_ = nullptr; }
    // Swaps, so the old object is released when other is destroyed or reset.
    Ref& operator=(Ref&& other) noexcept {
        std::swap(p_, other.p_);
        return *this;
    }
    ~Ref() { reset(); }
    void reset() {
        if (p_) p_->Release();
        p_ = nullptr;
    }
    T* operator->() const { return p_; }
    T* get() const { return p_; }
    // Gives the address for an out parameter and first releases what was held. What is stored
    // there must already carry a reference for this Ref; no AddRef follows.
    T** put() {
        reset();
        return &p_;
    }
    explicit operator bool() const { return p_ != nullptr; }
    // Asks the object for another interface and returns it with its own reference. iid must belong
    // to U, since the cast does not check it, and this Ref must not be empty.
    template <class U>
    Ref<U> as(const GUID& iid, const char* what) const {
        Ref<U> out;
        check(p_->QueryInterface(iid, reinterpret_cast<void**>(out.put())), what);
        return out;
    }

private:
    T* p_ = nullptr;
};

template <class T>
Ref<T> factory(const wchar_t* class_name, const GUID& iid) {
    // The temporary String in the call lives until the end of that statement, long enough for the
    // runtime to read the name.
    Ref<T> out;
    const HRESULT hr =
        Runtime::get().get_activation_factory(String(class_name).get(), iid, reinterpret_cast<void**>(out.put()));
    if (FAILED(hr)) throw std::runtime_error(failure(win32::narrow(class_name) + " is not available", hr));
    return out;
}

// Signals an event when the operation completes; agile, so the runtime calls
// it on whatever thread finishes the work.
template <class T>
class Completion final : public IAsyncOperationCompletedHandler<T> {
public:
    // The event is manual-reset and starts unsignalled, so a completion that comes before the wait
    // is not lost. iid is the handler interface's id for this particular T.
    explicit Completion(const GUID& iid) : iid_(iid), done_(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {
        if (!done_) throw std::runtime_error("CreateEvent: " + win32::last_error_text());
    }
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
        if (iid == iid_unknown || iid == iid_agile_object || iid == iid_) {
            *out = this;
            // The reference belongs to whoever asked for the interface.
            AddRef();
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++refs_; }
    ULONG STDMETHODCALLTYPE Release() override {
        // The count is kept in a local because refs_ is gone once the object has deleted itself.
        const ULONG n = --refs_;
        if (n == 0) delete this;
        return n;
    }
    HRESULT STDMETHODCALLTYPE Invoke(IAsyncOperation<T>*, AsyncStatus status) override {
        // Stored before the event is set, so the woken thread reads the final status.
        status_ = status;
        SetEvent(done_);
        return S_OK;
    }
    HANDLE done() const { return done_; }
    AsyncStatus status() const { return status_; }

private:
    // Private, so that the object can only end through Release().
    ~Completion() { CloseHandle(done_); }
    const GUID iid_;
    const HANDLE done_;
    // Starts at 1 for the creator; await() puts that reference into a Ref.
    std::atomic<ULONG> refs_{1};
    std::atomic<AsyncStatus> status_{Started};
};

// Waits for the operation; its result, or an exception naming the step.
template <class T>
T await(IAsyncOperation<T>* raw, const GUID& handler_iid, const char* what) {
    // Takes over the caller's reference to raw, which is released on every way out, exceptions
    // included.
    Ref<IAsyncOperation<T>> operation;
    *operation.put() = raw;
    auto* completion = new Completion<T>(handler_iid);
    // Holds our reference while the runtime keeps its own. After a timeout a late Invoke thus
    // still finds a live object.
    Ref<Completion<T>> hold;
    *hold.put() = completion;
    check(operation->put_Completed(completion), what);
    // A recognition takes milliseconds; this only keeps a broken runtime
    // from holding the hover loop for good.
    constexpr DWORD patience_ms = 60000;
    Ref<IAsyncInfo> info = operation.template as<IAsyncInfo>(iid_async_info, what);
    if (WaitForSingleObject(completion->done(), patience_ms) != WAIT_OBJECT_0) {
        // Only requests the cancellation; the exception follows without waiting for it to take
        // effect.
        info->Cancel();
        throw std::runtime_error(std::string(what) + " did not finish");
    }
    if (completion->status() != Completed) {
        // Remains the reported error if the real one cannot be read. A cancelled operation is
        // reported as E_ABORT instead.
        HRESULT error = E_FAIL;
        info->get_ErrorCode(&error);
        throw std::runtime_error(failure(what, completion->status() == Canceled ? E_ABORT : error));
    }
    // For an interface type the result is a pointer carrying one reference, which the caller must
    // take over, as recognize() does with adopt().
    T result{};
    check(operation->GetResults(&result), what);
    return result;
}

template <class T, class R>
Ref<T> adopt(R* raw) {
    // Takes over the reference raw already carries. R is deduced from the argument, so callers
    // name only T.
    Ref<T> out;
    *out.put() = raw;
    return out;
}

// Runs jobs one at a time on a thread of the multithreaded apartment.
class ApartmentThread {
public:
    ApartmentThread() : worker_([this] { loop(); }) {}
    ~ApartmentThread() {
        {
            // A job already running is finished first; the worker looks at quit_ only between
            // jobs, and join() waits for it.
            std::lock_guard<std::mutex> guard(mutex_);
            quit_ = true;
        }
        wake_.notify_all();
        worker_.join();
    }

    // Returns when the job has ended and rethrows its exception on the calling thread. Because it
    // blocks, keeping a pointer to job is enough, and jobs may capture the caller's locals by
    // reference. A job must not call run() itself: it would wait for its own end.
    void run(const std::function<void()>& job) {
        std::unique_lock<std::mutex> lock(mutex_);
        // Callers on other threads queue here until the current one has cleared job_.
        idle_.wait(lock, [this] { return !job_; });
        job_ = &job;
        error_ = nullptr;
        wake_.notify_all();
        idle_.wait(lock, [this] { return done_; });
        // done_ and job_ are cleared under one lock, so the worker cannot see the old job as a new
        // one. The error is copied out first, as the next caller resets error_.
        done_ = false;
        job_ = nullptr;
        std::exception_ptr error = error_;
        idle_.notify_all();
        lock.unlock();
        if (error) std::rethrow_exception(error);
    }

private:
    // A failed start does not end the thread. The error is kept and handed to every job in place
    // of running it, so run() throws rather than waiting forever.
    void loop() {
        HRESULT init = E_FAIL;
        try {
            init = Runtime::get().initialize(RO_INIT_MULTITHREADED);
        } catch (...) {
            init_error_ = std::current_exception();
        }
        if (!init_error_ && FAILED(init)) {
            try {
                throw std::runtime_error(failure("RoInitialize", init));
            } catch (...) {
                init_error_ = std::current_exception();
            }
        }
        std::unique_lock<std::mutex> lock(mutex_);
        while (true) {
            // The !done_ part keeps the worker from running the same job twice before its caller
            // has woken up and cleared it.
            wake_.wait(lock, [this] { return quit_ || (job_ && !done_); });
            if (quit_) break;
            const std::function<void()>* job = job_;
            // The job runs unlocked, so other callers can reach their wait in the meantime.
            lock.unlock();
            std::exception_ptr error = init_error_;
            if (!error) {
                try {
                    (*job)();
                } catch (...) {
                    error = std::current_exception();
                }
            }
            lock.lock();
            error_ = error;
            done_ = true;
            idle_.notify_all();
        }
        lock.unlock();
        // Balances only a successful initialization. If the runtime could not be loaded, init is
        // still E_FAIL and get() is not called again.
        if (SUCCEEDED(init)) Runtime::get().uninitialize();
    }

    std::mutex mutex_;
    // wake_ is for the worker. idle_ serves both callers waiting for a free slot and the one
    // waiting for its result, so it needs notify_all: a single wake-up could reach the wrong one.
    std::condition_variable wake_, idle_;
    const std::function<void()>* job_ = nullptr;
    bool done_ = false;
    bool quit_ = false;
    std::exception_ptr error_, init_error_;
    // Declared last: the thread starts in the constructor and uses the members above at once.
    std::thread worker_;
};

class WindowsRuntimeOcr : public SystemOcr {
public:
    // Returns false when the runtime works but has no engine for the language.
    bool open(const std::string& tag) {
        tag_ = tag;
        bool have_engine = false;
        apartment_.run([&] {
            // The four namespaces, in the order the recognizer names them.
            engines_ = factory<IOcrEngineStatics>(L"Windows.Media.Ocr.OcrEngine", iid_ocr_engine_statics);
            auto languages = factory<ILanguageFactory>(L"Windows.Globalization.Language", iid_language_factory);
            decoders_ =
                factory<IBitmapDecoderStatics>(L"Windows.Graphics.Imaging.BitmapDecoder", iid_bitmap_decoder_statics);
            streams_ = factory<IActivationFactory>(L"Windows.Storage.Streams.InMemoryRandomAccessStream",
                                                   iid_activation_factory);
            writers_ = factory<IDataWriterFactory>(L"Windows.Storage.Streams.DataWriter", iid_data_writer_factory);
            Ref<ILanguage> language;
            check(languages->CreateLanguage(String(win32::widen(tag).c_str()).get(), language.put()),
                  ("Language(\"" + tag + "\")").c_str());
            // An unsupported language is no error here: the call succeeds and leaves engine_
            // empty.
            check(engines_->TryCreateFromLanguage(language.get(), engine_.put()), "OcrEngine.TryCreateFromLanguage");
            have_engine = static_cast<bool>(engine_);
        });
        return have_engine;
    }

    ~WindowsRuntimeOcr() override {
        // Released where they were made. Where the apartment never started
        // there is nothing to release, and run() reports that failure again.
        try {
            apartment_.run([this] {
                engine_.reset();
                writers_.reset();
                streams_.reset();
                decoders_.reset();
                engines_.reset();
            });
        } catch (...) {
        }
    }

    std::vector<std::string> read_lines(const std::vector<unsigned char>& png) override {
        std::vector<std::string> lines;
        // The worker fills lines while this thread is blocked, so the two do not touch it at the
        // same time.
        apartment_.run([&] { lines = recognize(png); });
        return lines;
    }

private:
    // Runs inside an apartment job. The PNG bytes go through a data writer into a memory stream,
    // the decoder turns that into a software bitmap, and the engine reads its lines. Each
    // asynchronous step is awaited before the next, and any failure throws with the step's name.
    std::vector<std::string> recognize(const std::vector<unsigned char>& png) {
        if (!engine_) throw std::runtime_error("no " + tag_ + " OCR engine");
        Ref<IInspectable> created;
        check(streams_->ActivateInstance(created.put()), "InMemoryRandomAccessStream");
        // Two interfaces of one stream object: the writer fills it through output, the decoder
        // reads it through stream.
        auto stream = created.as<IRandomAccessStream>(iid_random_access_stream, "IRandomAccessStream");
        auto output = created.as<IOutputStream>(iid_output_stream, "IOutputStream");

        Ref<IDataWriter> writer;
        check(writers_->CreateDataWriter(output.get(), writer.put()), "DataWriter");
        check(writer->WriteBytes(static_cast<UINT32>(png.size()), const_cast<BYTE*>(png.data())),
              "DataWriter.WriteBytes");
        IAsyncOperation<UINT32>* store = nullptr;
        check(writer->StoreAsync(&store), "DataWriter.StoreAsync");
        // The writer buffers the bytes; they are in the stream only once this has completed.
        await(store, iid_completed_uint32, "DataWriter.StoreAsync");
        IAsyncOperation<boolean>* flush = nullptr;
        check(writer->FlushAsync(&flush), "DataWriter.FlushAsync");
        await(flush, iid_completed_boolean, "DataWriter.FlushAsync");
        // A released writer would close the stream with it.
        Ref<IOutputStream> detached;
        check(writer->DetachStream(detached.put()), "DataWriter.DetachStream");
        // Back to the first byte, so the decoder starts at the beginning of the image and not
        // behind it.
        check(stream->Seek(0), "IRandomAccessStream.Seek");

        IAsyncOperation<IBitmapDecoder*>* decoding = nullptr;
        check(decoders_->CreateAsync(stream.get(), &decoding), "BitmapDecoder.CreateAsync");
        auto decoder =
            adopt<IBitmapDecoder>(await(decoding, iid_completed_bitmap_decoder, "BitmapDecoder.CreateAsync"));
        // The decoder object is itself asked for the frame interface, so no separate frame is
        // fetched.
        auto frame = decoder.as<IBitmapFrameWithSoftwareBitmap>(iid_bitmap_frame_with_software_bitmap,
                                                                "IBitmapFrameWithSoftwareBitmap");
        IAsyncOperation<ISoftwareBitmap*>* picture = nullptr;
        check(frame->GetSoftwareBitmapAsync(&picture), "GetSoftwareBitmapAsync");
        auto bitmap = adopt<ISoftwareBitmap>(await(picture, iid_completed_software_bitmap, "GetSoftwareBitmapAsync"));

        IAsyncOperation<IOcrResult*>* recognition = nullptr;
        check(engine_->RecognizeAsync(bitmap.get(), &recognition), "OcrEngine.RecognizeAsync");
        auto result = adopt<IOcrResult>(await(recognition, iid_completed_ocr_result, "OcrEngine.RecognizeAsync"));

        Ref<IVectorView<IOcrLine*>> found;
        check(result->get_Lines(found.put()), "OcrResult.Lines");
        UINT32 count = 0;
        check(found->get_Size(&count), "OcrResult.Lines");
        std::vector<std::string> lines;
        for (UINT32 i = 0; i < count; ++i) {
            Ref<IOcrLine> line;
            check(found->GetAt(i, line.put()), "OcrResult.Lines");
            HSTRING text = nullptr;
            check(line->get_Text(&text), "OcrLine.Text");
            // text_of() also deletes the string handle.
            lines.push_back(text_of(text));
        }
        return lines;
    }

    // Declared first: it must outlive the references below.
    ApartmentThread apartment_;
    // Made once by open() and reused by every read. These and engine_ are touched only in jobs on
    // the apartment thread.
    Ref<IOcrEngineStatics> engines_;
    Ref<IBitmapDecoderStatics> decoders_;
    Ref<IActivationFactory> streams_;
    Ref<IDataWriterFactory> writers_;
    Ref<IOcrEngine> engine_;
    std::string tag_;
};

}  // namespace

// Two kinds of failure stay apart: null means that the runtime works but has no engine for the
// language, while a missing or failing runtime throws.
std::unique_ptr<SystemOcr> make_system_ocr(const std::string& language_tag) {
    auto ocr = std::make_unique<WindowsRuntimeOcr>();
    if (!ocr->open(language_tag)) return nullptr;
    return ocr;
}

}  // namespace platform
