/*
 * Turns a display's rendered picture into BMP or JPEG bytes and writes them to a file as one
 * replacement. `SavePictureAs` renders through `RenderPicture` and picks the encoder by format. It
 * writes through `ZemWriteWholeFile` and rewraps any error with the display's name, the format and
 * the file name. JPEG goes through libjpeg from a packed RGB888 copy; BMP goes through Qt's image
 * writer into a memory buffer. The dialog path holds the display, asks the installed hook (or a
 * `QFileDialog`) for a name, saves by extension and restores the hold only after a successful
 * save.
 */
#include "display/ZemImageExport.h"

#include "display/ZemDataDisplay.h"

#include <QBuffer>
#include <QFileDialog>
#include <QImageWriter>
#include <QSaveFile>

#include <algorithm>
#include <cctype>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <stdexcept>
#include <utility>

// jpeglib.h needs FILE declared first.
#include <jpeglib.h>

namespace {

/// The extension of the last path part, with its dot ("" when there is none).
std::string ExtensionOf(const std::string& fileName) {
    // Only '/' separates path parts here, so a dot before the last slash belongs to a directory:
    // "a.b/c" gives start 4 and dot 1, hence no extension.
    const size_t slash = fileName.find_last_of('/');
    const size_t start = slash == std::string::npos ? 0 : slash + 1;
    const size_t dot = fileName.find_last_of('.');
    if (dot == std::string::npos || dot < start) {
        return std::string();
    }
    // The dot is kept: "plot.JPG" gives ".JPG", and "name." gives ".", which is non-empty, so
    // `ZemWithDefaultExtension` leaves such a name alone.
    return fileName.substr(dot);
}

std::string UpperCase(std::string text) {
    // Passing each byte through unsigned char keeps `std::toupper` defined for bytes above 127.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return text;
}

std::string DisplayNameOf(const TZemDataDisplay& display) {
    return display.GetName().empty() ? std::string("the display") : display.GetName();
}

// --- libjpeg ----------------------------------------------------------------------------------
//
// libjpeg reports errors through a callback that must not return. It leaves by longjmp, so the
// function that calls libjpeg holds nothing with a destructor: the C++ side turns its answer into
// an exception afterwards.

struct TJpegErrorManager {
    // This member must come first: libjpeg hands back `info->err` pointing at it, and
    // `JpegErrorExit` casts that pointer to the whole struct.
    jpeg_error_mgr m_manager;
    std::jmp_buf m_jump;
    char m_message[JMSG_LENGTH_MAX];
};

// Installed as libjpeg's `error_exit`, so it must not return. It formats the message into the
// struct, then longjmps back to the `setjmp` in `CompressRgb`.
void JpegErrorExit(j_common_ptr info) {
    auto* errors = reinterpret_cast<TJpegErrorManager*>(info->err);
    (*info->err->format_message)(info, errors->m_message);
    std::longjmp(errors->m_jump, 1);
}

void JpegQuiet(j_common_ptr, int) {
    // Warnings (there are none for a plain encode) are not printed.
}

/// Compresses `height` rows of packed RGB (`stride` bytes apart) into a malloc'ed buffer that
/// the caller frees. False with `message` filled on any libjpeg error.
bool CompressRgb(const unsigned char* pixels, int width, int height, int stride, int quality,
                 unsigned char** output, unsigned long* outputSize, char* message) {
    jpeg_compress_struct info;
    TJpegErrorManager errors;
    info.err = jpeg_std_error(&errors.m_manager);
    errors.m_manager.error_exit = JpegErrorExit;
    errors.m_manager.emit_message = JpegQuiet;
    errors.m_message[0] = '\0';
    // `setjmp` returns 0 on the first pass; after a libjpeg error it returns 1 here. The
    // compressor is then destroyed and the message copied, so `message` must hold
    // `JMSG_LENGTH_MAX` bytes.
    if (setjmp(errors.m_jump) != 0) {
        jpeg_destroy_compress(&info);
        std::memcpy(message, errors.m_message, JMSG_LENGTH_MAX);
        return false;
    }
    jpeg_create_compress(&info);
    // libjpeg allocates and grows `*output` itself, so a buffer may exist even after a failure;
    // the caller frees it in both cases.
    jpeg_mem_dest(&info, output, outputSize);
    info.image_width = static_cast<JDIMENSION>(width);
    info.image_height = static_cast<JDIMENSION>(height);
    info.input_components = 3;
    info.in_color_space = JCS_RGB;
    jpeg_set_defaults(&info);
    // Baseline: 8-bit tables and sequential (not progressive) coding.
    jpeg_set_quality(&info, quality, TRUE);
    jpeg_start_compress(&info, TRUE);
    // Rows go in one at a time at `stride` bytes apart, because QImage pads each line to 4 bytes:
    // a 3-pixel RGB888 row holds 9 bytes of data but is 12 bytes long.
    while (info.next_scanline < info.image_height) {
        JSAMPROW row = const_cast<unsigned char*>(pixels) +
                       static_cast<ptrdiff_t>(info.next_scanline) * stride;
        jpeg_write_scanlines(&info, &row, 1);
    }
    jpeg_finish_compress(&info);
    jpeg_destroy_compress(&info);
    return true;
}

TZemSaveDialogHook& SaveDialogHook() {
    // Created on first use and empty until a hook is installed; the setter and the dialog share
    // it.
    static TZemSaveDialogHook s_hook;
    return s_hook;
}

std::string AskWithFileDialog(TZemDataDisplay& display) {
    QWidget* widget = display.GetExistingWidget();
    // Parented to the display's window when the widget exists, otherwise the dialog has no parent.
    QFileDialog dialog(widget != nullptr ? widget->window() : nullptr);
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setNameFilters({"Bitmap (*.bmp)", "JPEG File Interchange Format (*.jpg)"});
    dialog.setDefaultSuffix("bmp");
    // The chosen filter does not pick the format; the extension of the returned name does, later,
    // through `ZemPictureFormatOf`.
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty()) {
        return std::string();
    }
    return dialog.selectedFiles().front().toStdString();
}

/// Renders, encodes and writes the display's picture; the message names what failed.
void SavePictureAs(TZemDataDisplay& display, const std::string& fileName,
                   TZemPictureFormat format) {
    try {
        // Rendering sits inside the try, so a render failure is rewrapped with the same context as
        // an encode or write failure.
        const QImage picture = display.RenderPicture();
        ZemWriteWholeFile(fileName,
                          format == zpfJpeg ? ZemEncodeJpeg(picture) : ZemEncodeBmp(picture));
    } catch (const std::exception& error) {
        // The result reads, for example: "Cannot save the picture of the display as BMP file
        // 'x.bmp': cannot create the file (…), expected a writable path".
        throw std::runtime_error("Cannot save the picture of " + DisplayNameOf(display) + " as " +
                                 (format == zpfJpeg ? "JPEG" : "BMP") + " file '" + fileName +
                                 "': " + error.what());
    }
}

} // namespace

TZemPictureFormat ZemPictureFormatOf(const std::string& fileName) {
    const std::string extension = UpperCase(ExtensionOf(fileName));
    // Case-insensitive: "a.JpEg" gives ".JPEG", which selects JPEG, while ".jpe" or no extension
    // gives BMP.
    return extension == ".JPG" || extension == ".JPEG" ? zpfJpeg : zpfBmp;
}

std::string ZemWithDefaultExtension(const std::string& fileName) {
    return ExtensionOf(fileName).empty() ? fileName + ".bmp" : fileName;
}

std::vector<uint8_t> ZemEncodeJpeg(const QImage& image, int quality) {
    constexpr int kLargestSide = 65500;
    if (image.isNull() || image.width() < 1 || image.height() < 1) {
        throw std::runtime_error("there is no picture to encode (empty image)");
    }
    // Checked before libjpeg runs, so the message states the picture's actual size.
    if (image.width() > kLargestSide || image.height() > kLargestSide) {
        throw std::runtime_error("a JPEG image is at most 65500 pixels a side, the picture is " +
                                 std::to_string(image.width()) + " x " +
                                 std::to_string(image.height()));
    }
    // libjpeg is fed three bytes per pixel in R, G, B order, which RGB888 gives whatever the
    // source format is; any alpha is dropped.
    const QImage rgb = image.convertToFormat(QImage::Format_RGB888);
    unsigned char* buffer = nullptr;
    unsigned long size = 0;
    char message[JMSG_LENGTH_MAX] = {};
    // Quality is clamped: 0 becomes 1 and 150 becomes 100.
    const bool done = CompressRgb(rgb.constBits(), rgb.width(), rgb.height(),
                                  static_cast<int>(rgb.bytesPerLine()), std::clamp(quality, 1, 100),
                                  &buffer, &size, message);
    std::vector<uint8_t> bytes;
    if (done) {
        bytes.assign(buffer, buffer + size);
    }
    // Runs on success and on failure; `std::free` does nothing when `buffer` is still null.
    std::free(buffer);
    if (!done) {
        throw std::runtime_error(std::string("the JPEG encoder failed: ") + message);
    }
    return bytes;
}

std::vector<uint8_t> ZemEncodeBmp(const QImage& image) {
    QByteArray data;
    // The BMP writer writes through `device` into `data`, which is then copied out.
    QBuffer device(&data);
    device.open(QIODevice::WriteOnly);
    QImageWriter writer(&device, "BMP");
    if (!writer.write(image)) {
        throw std::runtime_error("the BMP writer failed: " + writer.errorString().toStdString());
    }
    return std::vector<uint8_t>(data.begin(), data.end());
}

void ZemWriteWholeFile(const std::string& fileName, const std::vector<uint8_t>& bytes) {
    // `QSaveFile` writes to a temporary file and replaces the target only on `commit`, so a
    // failure leaves any existing file as it was.
    QSaveFile file(QString::fromStdString(fileName));
    if (!file.open(QIODevice::WriteOnly)) {
        throw std::runtime_error("cannot create the file (" + file.errorString().toStdString() +
                                 "), expected a writable path");
    }
    const auto size = static_cast<qint64>(bytes.size());
    // A short write and a failed commit are treated alike. The reason is taken before
    // `cancelWriting` discards the temporary file.
    if (file.write(reinterpret_cast<const char*>(bytes.data()), size) != size || !file.commit()) {
        const std::string reason = file.errorString().toStdString();
        file.cancelWriting();
        throw std::runtime_error("cannot write the file (" + reason + ")");
    }
}

void ZemSaveAsBmp(TZemDataDisplay& display, const std::string& fileName) {
    SavePictureAs(display, fileName, zpfBmp);
}

void ZemSaveAsJpeg(TZemDataDisplay& display, const std::string& fileName) {
    SavePictureAs(display, fileName, zpfJpeg);
}

void ZemSavePicture(TZemDataDisplay& display, const std::string& fileName) {
    // Unlike the dialog path, no ".bmp" is appended here, so a name without an extension is
    // written as BMP under that exact name.
    SavePictureAs(display, fileName, ZemPictureFormatOf(fileName));
}

TZemSaveDialogHook ZemSetSaveDialogHook(TZemSaveDialogHook hook) {
    // Returns the previous hook so a caller such as a test can reinstall it afterwards.
    return std::exchange(SaveDialogHook(), std::move(hook));
}

void ZemSaveWithDialog(TZemDataDisplay& display) {
    // The hold state is recorded before forcing it, so a display that was already held stays held
    // after the save.
    const bool previousHold = display.GetHold();
    // Holding freezes the picture while the dialog is open, so the file shows what the user saw.
    display.SetHold(true);
    // A copy: the hook may install another one while it runs.
    const TZemSaveDialogHook hook = SaveDialogHook();
    const std::string chosen = hook ? hook(display) : AskWithFileDialog(display);
    if (chosen.empty()) {
        return; // cancelled: the display stays held
    }
    // A failure throws from here and leaves the display held with the picture the user saw.
    ZemSavePicture(display, ZemWithDefaultExtension(chosen));
    // Reached only after a successful save.
    display.SetHold(previousHold);
}
