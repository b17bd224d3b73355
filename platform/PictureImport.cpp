#include "platform/PictureImport.h"

#include "core/Bmp.h"
#include "platform/Bitmap.h"
#include "platform/FileIO.h"
#include "platform/SystemError.h"

#include <windows.h>

#include <wincodec.h>

#include <cstdint>
#include <string_view>
#include <vector>

namespace platform {

namespace {

// An owned COM interface pointer.
template <typename T> class ComPtr {
public:
    ComPtr() = default;
    ~ComPtr()
    {
        if (m_p != nullptr)
            m_p->Release();
    }
    ComPtr(const ComPtr&) = delete;
    ComPtr& operator=(const ComPtr&) = delete;
    T* get() const { return m_p; }
    T* operator->() const { return m_p; }
    T** put() { return &m_p; }

private:
    T* m_p = nullptr;
};

// COM for the calling thread while the object lives; a thread that already has it keeps its own
// apartment (RPC_E_CHANGED_MODE), which serves as well.
class ComScope {
public:
    ComScope() : m_result(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED)) {}
    ~ComScope()
    {
        if (SUCCEEDED(m_result))
            CoUninitialize();
    }
    ComScope(const ComScope&) = delete;
    ComScope& operator=(const ComScope&) = delete;

private:
    HRESULT m_result;
};

std::wstring wideOf(const std::string& text)
{
    const int length = MultiByteToWideChar(CP_ACP, 0, text.c_str(), -1, nullptr, 0);
    if (length <= 0)
        return {};
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    MultiByteToWideChar(CP_ACP, 0, text.c_str(), -1, wide.data(), length);
    wide.resize(static_cast<std::size_t>(length - 1));
    return wide;
}

// The name part of a path without its extension: "C:\a\Holiday.jpg" gives "Holiday".
std::string stemOf(const std::string& path)
{
    const std::size_t slash = path.find_last_of("\\/:");
    std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
    const std::size_t dot = name.find_last_of('.');
    if (dot != std::string::npos && dot > 0)
        name.resize(dot);
    return name.empty() ? "Picture" : name;
}

bool sameContent(const std::string& path, const std::vector<std::uint8_t>& bytes)
{
    const std::optional<std::string> existing = readAll(path);
    return existing && existing->size() == bytes.size() &&
           std::string_view(*existing) ==
               std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

} // namespace

std::optional<core::Image> decodePicture(const std::string& path)
{
    const ComScope com;
    ComPtr<IWICImagingFactory> factory;
    if (FAILED(CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER,
                                IID_IWICImagingFactory, reinterpret_cast<void**>(factory.put()))))
        return std::nullopt;
    ComPtr<IWICBitmapDecoder> decoder;
    const std::wstring widePath = wideOf(path);
    if (widePath.empty() ||
        FAILED(factory->CreateDecoderFromFilename(widePath.c_str(), nullptr, GENERIC_READ,
                                                  WICDecodeMetadataCacheOnDemand, decoder.put())))
        return std::nullopt;
    ComPtr<IWICBitmapFrameDecode> frame;
    if (FAILED(decoder->GetFrame(0, frame.put())))
        return std::nullopt;
    UINT width = 0, height = 0;
    if (FAILED(frame->GetSize(&width, &height)) || width == 0 || height == 0 || width > 0x7FFF ||
        height > 0x7FFF)
        return std::nullopt;
    ComPtr<IWICFormatConverter> converter;
    if (FAILED(factory->CreateFormatConverter(converter.put())) ||
        FAILED(converter->Initialize(frame.get(), GUID_WICPixelFormat24bppBGR, WICBitmapDitherTypeNone,
                                     nullptr, 0.0, WICBitmapPaletteTypeCustom)))
        return std::nullopt;
    core::Image image(static_cast<int>(width), static_cast<int>(height), core::PixelFormat::pf24bit);
    // The image keeps its rows bottom first; the decoder hands them out top first, one at a time.
    const UINT stride = static_cast<UINT>(image.stride());
    for (int y = 0; y < image.height(); ++y) {
        const WICRect row{0, y, static_cast<INT>(width), 1};
        if (FAILED(converter->CopyPixels(&row, stride, stride, image.row(y))))
            return std::nullopt;
    }
    return image;
}

std::string importPicture(const std::string& source, const std::string& folder)
{
    if (const std::optional<BitmapFile> bitmap = loadBitmapFile(source); bitmap && !bitmap->image().empty())
        return source;
    const std::optional<core::Image> picture = decodePicture(source);
    if (!picture)
        throw EPictureImportError("\"" + source + "\" is no picture that can be read.");
    const std::vector<std::uint8_t> bytes = core::writeBmp(*picture);
    const std::string base = folder + (folder.empty() || folder.back() == '\\' ? "" : "\\") + stemOf(source);
    for (int n = 1;; ++n) {
        const std::string target = base + (n == 1 ? "" : "-" + std::to_string(n)) + ".bmp";
        if (GetFileAttributesA(target.c_str()) != INVALID_FILE_ATTRIBUTES) {
            if (sameContent(target, bytes))
                return target;
            continue;
        }
        if (!writeAll(target, std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size())))
            throw EFCreateError("Cannot create file \"" + target + "\". " + systemErrorText(GetLastError()));
        return target;
    }
}

} // namespace platform
