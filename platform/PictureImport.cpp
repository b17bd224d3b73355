#include "platform/PictureImport.h"

#include "core/Bmp.h"
#include "core/Path.h"
#include "platform/Bitmap.h"
#include "platform/FileIO.h"
#include "platform/Handles.h"
#include "platform/SystemError.h"
#include "platform/WideText.h"

#include <windows.h>

#include <wincodec.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <optional>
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

// The ANSI form of a wide text; nullopt when a character has no exact form in the ANSI code page
// (the system would otherwise put a look-alike in its place: "Ω" becomes "O").
std::optional<std::string> exactAnsiOf(const std::wstring& text)
{
    if (text.empty())
        return std::string();
    BOOL usedDefault = FALSE;
    const int length = WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, text.c_str(),
                                           static_cast<int>(text.size()), nullptr, 0, nullptr, &usedDefault);
    if (length <= 0 || usedDefault)
        return std::nullopt;
    std::string ansi(static_cast<std::size_t>(length), '\0');
    WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, text.c_str(), static_cast<int>(text.size()),
                        ansi.data(), length, nullptr, &usedDefault);
    return ansi;
}

// The path for a message: its ANSI form, with "?" where a character has none.
std::string shownPath(const std::wstring& path)
{
    std::string shown;
    for (const wchar_t c : path) {
        const std::optional<std::string> ansi = exactAnsiOf(std::wstring(1, c));
        shown += ansi ? *ansi : std::string("?");
    }
    return shown;
}

// The name part of a path without its extension, in the ANSI code page, each character that has
// no exact form there written as "_"; a name that the system would open as a device gets a "_" in
// front. "C:\a\Holiday.jpg" gives "Holiday", "\\?\C:\a\AUX.x.jpg" gives "_AUX.x".
std::string stemOf(const std::wstring& path)
{
    const std::size_t slash = path.find_last_of(L"\\/:");
    std::wstring name = slash == std::wstring::npos ? path : path.substr(slash + 1);
    const std::size_t dot = name.find_last_of(L'.');
    if (dot != std::wstring::npos && dot > 0)
        name.resize(dot);
    std::string stem;
    for (const wchar_t c : name) {
        const std::optional<std::string> ansi = exactAnsiOf(std::wstring(1, c));
        stem += ansi && ansi->find_first_of("\\/:*?\"<>|") == std::string::npos ? *ansi : std::string("_");
    }
    if (stem.empty())
        stem = "Picture";
    if (core::isDeviceName(stem))
        stem.insert(0, "_");
    return stem;
}

bool sameContent(const std::string& path, const std::vector<std::uint8_t>& bytes)
{
    const std::optional<std::string> existing = readAll(path);
    return existing && existing->size() == bytes.size() &&
           std::string_view(*existing) ==
               std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

// Whether a path names something in the device namespace ("\\.\COM1", "\\?\GLOBALROOT\...") rather
// than a file on a drive or a share.
bool inDeviceNamespace(const std::wstring& path)
{
    if (path.rfind(L"\\\\.\\", 0) == 0 || path.rfind(L"//./", 0) == 0)
        return true;
    if (path.rfind(L"\\\\?\\", 0) != 0)
        return false;
    const std::wstring rest = path.substr(4);
    const bool drive = rest.size() >= 3 && rest[1] == L':' && rest[2] == L'\\';
    return !drive && _wcsnicmp(rest.c_str(), L"UNC\\", 4) != 0;
}

[[noreturn]] void refuse(const std::wstring& path, const std::string& why)
{
    throw EPictureImportError("\"" + shownPath(path) + "\" " + why);
}

} // namespace

PictureSize convertedSize(PictureSize picture, PictureSize box)
{
    const auto fit = [](long long& width, long long& height, long long maxWidth, long long maxHeight) {
        // The larger of the two reductions, so that both sides fit.
        if (width * maxHeight > height * maxWidth) {
            if (width > maxWidth) {
                height = std::max(1LL, (height * maxWidth + width / 2) / width);
                width = maxWidth;
            }
        } else if (height > maxHeight) {
            width = std::max(1LL, (width * maxHeight + height / 2) / height);
            height = maxHeight;
        }
    };
    long long width = std::max(1, picture.width), height = std::max(1, picture.height);
    fit(width, height, std::max(1, box.width), std::max(1, box.height));
    fit(width, height, core::kBmpMaxSide, core::kBmpMaxSide);
    // Within the reader's pixel count: the largest sides of these proportions whose product fits.
    while (width * height > core::kBmpMaxPixels) {
        const long double shrink = std::sqrt(static_cast<long double>(core::kBmpMaxPixels) /
                                             static_cast<long double>(width * height));
        const long long newWidth =
            std::max(1LL, static_cast<long long>(static_cast<long double>(width) * shrink));
        height = std::max(1LL, height * newWidth / width);
        width = newWidth;
    }
    return {static_cast<int>(width), static_cast<int>(height)};
}

std::wstring widePath(const std::string& path)
{
    return widen(path);
}

core::Image decodePicture(const std::wstring& path, PictureSize box, const std::atomic<bool>* stop)
{
    // A device is never opened: a serial port can keep the open waiting for good.
    if (path.empty())
        throw EPictureImportError("No picture was named.");
    if (inDeviceNamespace(path) ||
        (path.rfind(L"\\\\?\\", 0) != 0 && exactAnsiOf(path) && core::isDeviceName(*exactAnsiOf(path))))
        refuse(path, "names a device, not a picture file.");
    const DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES)
        refuse(path, "cannot be opened. " + systemErrorText(GetLastError()));
    if (attributes & FILE_ATTRIBUTE_DIRECTORY)
        refuse(path, "is a folder, not a picture file.");
    FileHandle file(CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                FILE_FLAG_SEQUENTIAL_SCAN, nullptr));
    if (!file)
        refuse(path, "cannot be opened. " + systemErrorText(GetLastError()));
    if (GetFileType(file.get()) != FILE_TYPE_DISK)
        refuse(path, "names a device, not a picture file.");

    const ComScope com;
    ComPtr<IWICImagingFactory> factory;
    if (FAILED(CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER,
                                IID_IWICImagingFactory, reinterpret_cast<void**>(factory.put()))))
        refuse(path, "cannot be converted: the system's imaging component is missing.");
    const auto unreadable = [&path](HRESULT result) {
        if (result == E_OUTOFMEMORY)
            refuse(path, "is too large to convert with the memory available.");
        refuse(path, "is no picture that can be read.");
    };
    ComPtr<IWICBitmapDecoder> decoder;
    if (const HRESULT result = factory->CreateDecoderFromFileHandle(
            reinterpret_cast<ULONG_PTR>(file.get()), nullptr, WICDecodeMetadataCacheOnDemand, decoder.put());
        FAILED(result))
        unreadable(result);
    ComPtr<IWICBitmapFrameDecode> frame;
    if (const HRESULT result = decoder->GetFrame(0, frame.put()); FAILED(result))
        unreadable(result);
    UINT width = 0, height = 0;
    if (FAILED(frame->GetSize(&width, &height)) || width == 0 || height == 0 || width > 0x7FFFFFFF ||
        height > 0x7FFFFFFF)
        refuse(path, "is no picture that can be read.");
    const PictureSize size = convertedSize({static_cast<int>(width), static_cast<int>(height)}, box);

    // Every decoder gives 32-bit BGRA; a straight conversion to 24 bits is missing for palette and
    // 16-bit pictures under some systems. The scaler pulls the rows it needs through the converter.
    ComPtr<IWICFormatConverter> converter;
    if (const HRESULT result = factory->CreateFormatConverter(converter.put()); FAILED(result))
        unreadable(result);
    if (const HRESULT result =
            converter->Initialize(frame.get(), GUID_WICPixelFormat32bppBGRA, WICBitmapDitherTypeNone, nullptr,
                                  0.0, WICBitmapPaletteTypeCustom);
        FAILED(result))
        unreadable(result);
    IWICBitmapSource* source = converter.get();
    ComPtr<IWICBitmapScaler> scaler;
    if (static_cast<UINT>(size.width) != width || static_cast<UINT>(size.height) != height) {
        if (const HRESULT result = factory->CreateBitmapScaler(scaler.put()); FAILED(result))
            unreadable(result);
        if (const HRESULT result =
                scaler->Initialize(converter.get(), static_cast<UINT>(size.width),
                                   static_cast<UINT>(size.height), WICBitmapInterpolationModeFant);
            FAILED(result))
            unreadable(result);
        source = scaler.get();
    }

    core::Image image(size.width, size.height, core::PixelFormat::pf24bit);
    std::vector<std::uint8_t> row(static_cast<std::size_t>(size.width) * 4);
    const UINT rowBytes = static_cast<UINT>(row.size());
    // The image keeps its rows bottom first; the decoder hands them out top first.
    for (int y = 0; y < size.height; ++y) {
        if (stop != nullptr && stop->load())
            refuse(path, "was not converted: the conversion was stopped.");
        const WICRect rect{0, y, size.width, 1};
        if (const HRESULT result = source->CopyPixels(&rect, rowBytes, rowBytes, row.data()); FAILED(result))
            unreadable(result);
        std::uint8_t* to = image.row(y);
        for (int x = 0; x < size.width; ++x) {
            const std::uint8_t* from = row.data() + static_cast<std::size_t>(x) * 4;
            to[0] = from[0];
            to[1] = from[1];
            to[2] = from[2];
            to += 3;
        }
    }
    return image;
}

std::string importPicture(const std::wstring& source, const std::string& folder, PictureSize box,
                          std::size_t nameLimit, const std::atomic<bool>* stop)
{
    const std::optional<std::string> ansiSource = exactAnsiOf(source);
    if (ansiSource && !core::isDeviceName(*ansiSource) && !inDeviceNamespace(source))
        if (const std::optional<BitmapFile> bitmap = loadBitmapFile(*ansiSource);
            bitmap && !bitmap->image().empty())
            return *ansiSource;
    const std::vector<std::uint8_t> bytes = core::writeBmp(decodePicture(source, box, stop));
    const std::string base = core::joinPath(folder, stemOf(source));
    for (int n = 1;; ++n) {
        const std::string target = base + (n == 1 ? "" : "-" + std::to_string(n)) + ".bmp";
        if (target.size() > nameLimit)
            throw EPictureImportError("The bitmap made of \"" + shownPath(source) + "\" would be named \"" +
                                      target + "\", longer than the " + std::to_string(nameLimit) +
                                      " characters that calendar reads.");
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
