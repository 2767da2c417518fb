#pragma once
// The few Windows Runtime interfaces the system OCR calls, declared from
// Microsoft's published interface ids and method order (mingw-w64 ships no
// headers for Windows.Media.Ocr, Windows.Graphics.Imaging or
// Windows.Globalization, and only IBuffer of Windows.Storage.Streams).
// Only the methods up to the last one called need their exact signature;
// the others hold their place in the table.

#include "platform/win32/os.h"

#include <asyncinfo.h>
#include <hstring.h>
#include <inspectable.h>

namespace platform::win32::winrt {

constexpr GUID make_guid(unsigned long a, unsigned short b, unsigned short c, unsigned char d0,
                         unsigned char d1, unsigned char d2, unsigned char d3, unsigned char d4,
                         unsigned char d5, unsigned char d6, unsigned char d7) {
    return GUID{a, b, c, {d0, d1, d2, d3, d4, d5, d6, d7}};
}

constexpr GUID iid_unknown = make_guid(0x00000000, 0x0000, 0x0000, 0xc0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46);
constexpr GUID iid_agile_object = make_guid(0x94ea2b94, 0xe9cc, 0x49e0, 0xc0, 0xff, 0xee, 0x64, 0xca, 0x8f, 0x5b, 0x90);
constexpr GUID iid_activation_factory = make_guid(0x00000035, 0x0000, 0x0000, 0xc0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46);
constexpr GUID iid_async_info = make_guid(0x00000036, 0x0000, 0x0000, 0xc0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46);

// Windows.Globalization
constexpr GUID iid_language_factory = make_guid(0x9b0252ac, 0x0c27, 0x44f8, 0xb7, 0x92, 0x97, 0x93, 0xfb, 0x66, 0xc6, 0x3e);
// Windows.Media.Ocr
constexpr GUID iid_ocr_engine_statics = make_guid(0x5bffa85a, 0x3384, 0x3540, 0x99, 0x40, 0x69, 0x91, 0x20, 0xd4, 0x28, 0xa8);
// Windows.Graphics.Imaging
constexpr GUID iid_bitmap_decoder_statics = make_guid(0x438ccb26, 0xbcef, 0x4e95, 0xba, 0xd6, 0x23, 0xa8, 0x22, 0xe5, 0x8d, 0x01);
constexpr GUID iid_bitmap_frame_with_software_bitmap = make_guid(0xfe287c9a, 0x420c, 0x4963, 0x87, 0xad, 0x69, 0x14, 0x36, 0xe0, 0x83, 0x83);
// Windows.Storage.Streams
constexpr GUID iid_random_access_stream = make_guid(0x905a0fe1, 0xbc53, 0x11df, 0x8c, 0x49, 0x00, 0x1e, 0x4f, 0xc6, 0x86, 0xda);
constexpr GUID iid_output_stream = make_guid(0x905a0fe6, 0xbc53, 0x11df, 0x8c, 0x49, 0x00, 0x1e, 0x4f, 0xc6, 0x86, 0xda);
constexpr GUID iid_data_writer_factory = make_guid(0x338c67c2, 0x8b84, 0x4c2b, 0x9c, 0x50, 0x7b, 0x87, 0x67, 0x84, 0x7a, 0x1f);

// AsyncOperationCompletedHandler<T> for each T awaited. Parameterized ids are
// derived from the type's signature (SHA-1, as the runtime's type system
// does it); the one for OcrResult is the value the Windows SDK publishes.
constexpr GUID iid_completed_uint32 = make_guid(0x9343b6e7, 0xe3d2, 0x5e4a, 0xab, 0x2d, 0x2b, 0xce, 0x49, 0x19, 0xa6, 0xa4);
constexpr GUID iid_completed_boolean = make_guid(0xc1d3d1a2, 0xae17, 0x5a5f, 0xb5, 0xa2, 0xbd, 0xcc, 0x88, 0x44, 0x88, 0x9a);
constexpr GUID iid_completed_bitmap_decoder = make_guid(0xbb6514f2, 0x3cfb, 0x566f, 0x82, 0xbc, 0x60, 0xaa, 0xbd, 0x30, 0x2d, 0x53);
constexpr GUID iid_completed_software_bitmap = make_guid(0xb699b653, 0x33ed, 0x5e2d, 0xa7, 0x5f, 0x02, 0xbf, 0x90, 0xe3, 0x26, 0x19);
constexpr GUID iid_completed_ocr_result = make_guid(0x989c1371, 0x444a, 0x5e7e, 0xb1, 0x97, 0x9e, 0xaa, 0xf9, 0xd2, 0x82, 0x9a);

template <class T>
struct IAsyncOperation;

template <class T>
struct IAsyncOperationCompletedHandler : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE Invoke(IAsyncOperation<T>* operation, AsyncStatus status) = 0;
};

template <class T>
struct IAsyncOperation : IInspectable {
    virtual HRESULT STDMETHODCALLTYPE put_Completed(IAsyncOperationCompletedHandler<T>* handler) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_Completed(IAsyncOperationCompletedHandler<T>** handler) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetResults(T* results) = 0;
};

template <class T>
struct IVectorView : IInspectable {
    virtual HRESULT STDMETHODCALLTYPE GetAt(UINT32 index, T* item) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_Size(UINT32* size) = 0;
};

struct ILanguage : IInspectable {};
struct ISoftwareBitmap : IInspectable {};
struct IBitmapDecoder : IInspectable {};
struct IOutputStream : IInspectable {};

struct ILanguageFactory : IInspectable {
    virtual HRESULT STDMETHODCALLTYPE CreateLanguage(HSTRING tag, ILanguage** language) = 0;
};

struct IOcrLine : IInspectable {
    virtual HRESULT STDMETHODCALLTYPE get_Words(IInspectable** words) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_Text(HSTRING* text) = 0;
};

struct IOcrResult : IInspectable {
    virtual HRESULT STDMETHODCALLTYPE get_Lines(IVectorView<IOcrLine*>** lines) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_TextAngle(IInspectable** angle) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_Text(HSTRING* text) = 0;
};

struct IOcrEngine : IInspectable {
    virtual HRESULT STDMETHODCALLTYPE RecognizeAsync(ISoftwareBitmap* bitmap,
                                                     IAsyncOperation<IOcrResult*>** operation) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_RecognizerLanguage(ILanguage** language) = 0;
};

struct IOcrEngineStatics : IInspectable {
    virtual HRESULT STDMETHODCALLTYPE get_MaxImageDimension(UINT32* value) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_AvailableRecognizerLanguages(IInspectable** languages) = 0;
    virtual HRESULT STDMETHODCALLTYPE IsLanguageSupported(ILanguage* language, boolean* supported) = 0;
    virtual HRESULT STDMETHODCALLTYPE TryCreateFromLanguage(ILanguage* language, IOcrEngine** engine) = 0;
    virtual HRESULT STDMETHODCALLTYPE TryCreateFromUserProfileLanguages(IOcrEngine** engine) = 0;
};

struct IRandomAccessStream : IInspectable {
    virtual HRESULT STDMETHODCALLTYPE get_Size(UINT64* size) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_Size(UINT64 size) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetInputStreamAt(UINT64 position, IInspectable** stream) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetOutputStreamAt(UINT64 position, IInspectable** stream) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_Position(UINT64* position) = 0;
    virtual HRESULT STDMETHODCALLTYPE Seek(UINT64 position) = 0;
};

struct IDataWriter : IInspectable {
    virtual HRESULT STDMETHODCALLTYPE get_UnstoredBufferLength(UINT32* length) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_UnicodeEncoding(INT32* encoding) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_UnicodeEncoding(INT32 encoding) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_ByteOrder(INT32* order) = 0;
    virtual HRESULT STDMETHODCALLTYPE put_ByteOrder(INT32 order) = 0;
    virtual HRESULT STDMETHODCALLTYPE WriteByte(BYTE value) = 0;
    virtual HRESULT STDMETHODCALLTYPE WriteBytes(UINT32 size, BYTE* bytes) = 0;
    virtual HRESULT STDMETHODCALLTYPE WriteBuffer(IInspectable* buffer) = 0;
    virtual HRESULT STDMETHODCALLTYPE WriteBufferRange(IInspectable* buffer, UINT32 start, UINT32 count) = 0;
    virtual HRESULT STDMETHODCALLTYPE WriteBoolean(boolean value) = 0;
    virtual HRESULT STDMETHODCALLTYPE WriteGuid(GUID value) = 0;
    virtual HRESULT STDMETHODCALLTYPE WriteInt16(INT16 value) = 0;
    virtual HRESULT STDMETHODCALLTYPE WriteInt32(INT32 value) = 0;
    virtual HRESULT STDMETHODCALLTYPE WriteInt64(INT64 value) = 0;
    virtual HRESULT STDMETHODCALLTYPE WriteUInt16(UINT16 value) = 0;
    virtual HRESULT STDMETHODCALLTYPE WriteUInt32(UINT32 value) = 0;
    virtual HRESULT STDMETHODCALLTYPE WriteUInt64(UINT64 value) = 0;
    virtual HRESULT STDMETHODCALLTYPE WriteSingle(FLOAT value) = 0;
    virtual HRESULT STDMETHODCALLTYPE WriteDouble(DOUBLE value) = 0;
    virtual HRESULT STDMETHODCALLTYPE WriteDateTime(INT64 value) = 0;
    virtual HRESULT STDMETHODCALLTYPE WriteTimeSpan(INT64 value) = 0;
    virtual HRESULT STDMETHODCALLTYPE WriteString(HSTRING value, UINT32* units) = 0;
    virtual HRESULT STDMETHODCALLTYPE MeasureString(HSTRING value, UINT32* units) = 0;
    virtual HRESULT STDMETHODCALLTYPE StoreAsync(IAsyncOperation<UINT32>** operation) = 0;
    virtual HRESULT STDMETHODCALLTYPE FlushAsync(IAsyncOperation<boolean>** operation) = 0;
    virtual HRESULT STDMETHODCALLTYPE DetachBuffer(IInspectable** buffer) = 0;
    virtual HRESULT STDMETHODCALLTYPE DetachStream(IOutputStream** stream) = 0;
};

struct IDataWriterFactory : IInspectable {
    virtual HRESULT STDMETHODCALLTYPE CreateDataWriter(IOutputStream* stream, IDataWriter** writer) = 0;
};

struct IBitmapDecoderStatics : IInspectable {
    virtual HRESULT STDMETHODCALLTYPE get_BmpDecoderId(GUID* id) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_JpegDecoderId(GUID* id) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_PngDecoderId(GUID* id) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_TiffDecoderId(GUID* id) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_GifDecoderId(GUID* id) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_JpegXRDecoderId(GUID* id) = 0;
    virtual HRESULT STDMETHODCALLTYPE get_IcoDecoderId(GUID* id) = 0;
    virtual HRESULT STDMETHODCALLTYPE GetDecoderInformationEnumerator(IInspectable** list) = 0;
    virtual HRESULT STDMETHODCALLTYPE CreateAsync(IRandomAccessStream* stream,
                                                  IAsyncOperation<IBitmapDecoder*>** operation) = 0;
};

struct IBitmapFrameWithSoftwareBitmap : IInspectable {
    virtual HRESULT STDMETHODCALLTYPE GetSoftwareBitmapAsync(IAsyncOperation<ISoftwareBitmap*>** operation) = 0;
};

}  // namespace platform::win32::winrt
