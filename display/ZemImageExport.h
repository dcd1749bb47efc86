#pragma once

// Pictures of a display for other programs: BMP and JPEG files and the save dialog behind the
// toolbar's disk button (the clipboard copy is `TZemDataDisplay::CopyToClipboard`). Every picture
// is `DrawTo`'s rendering at the display's size (`TZemDataDisplay::RenderPicture`), so it never
// holds the toolbars, the legend's hover buttons or the focus frame, and a display that was never
// shown exports as well.
//
// GUI thread only. Failures throw std::runtime_error naming the display, the file and the cause;
// nothing is written to a file that could not be completed (the file is replaced as a whole).

#include <QImage>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

class TZemDataDisplay;

enum TZemPictureFormat : uint8_t { zpfBmp, zpfJpeg };

/// The format a save uses for `fileName`: JPEG when the extension of its last path part is
/// ".JPG" or ".JPEG" compared in upper case, BMP for any other extension or none.
TZemPictureFormat ZemPictureFormatOf(const std::string& fileName);
/// `fileName` with ".bmp" appended when its last path part has no extension, as the save dialog
/// completes a typed name.
std::string ZemWithDefaultExtension(const std::string& fileName);

/// Encodes `image` as a baseline JPEG (24-bit colour, standard tables scaled to `quality`,
/// 1 … 100). Throws when the image is empty or too large for JPEG (65500 pixels a side).
std::vector<uint8_t> ZemEncodeJpeg(const QImage& image, int quality = 90);
/// Encodes `image` as a Windows BMP (24 bits per pixel, bottom-up) through Qt's image writer.
std::vector<uint8_t> ZemEncodeBmp(const QImage& image);
/// Replaces the file `fileName` with `bytes` as a whole (a failure leaves an existing file as it
/// was). Throws with the cause when the file cannot be written.
void ZemWriteWholeFile(const std::string& fileName, const std::vector<uint8_t>& bytes);

/// Writes the display's picture to `fileName` as a BMP file.
void ZemSaveAsBmp(TZemDataDisplay& display, const std::string& fileName);
/// Writes the display's picture to `fileName` as a JPEG file (quality 90, baseline).
void ZemSaveAsJpeg(TZemDataDisplay& display, const std::string& fileName);
/// Writes the display's picture in the format `ZemPictureFormatOf(fileName)` chooses.
void ZemSavePicture(TZemDataDisplay& display, const std::string& fileName);

/// Asks the user for the file to save `display`'s picture in; an empty answer means cancelled.
using TZemSaveDialogHook = std::function<std::string(TZemDataDisplay& display)>;
/// Installs `hook` (empty: the platform's save dialog with the filters "Bitmap (*.bmp)" and
/// "JPEG File Interchange Format (*.jpg)" and the default extension "bmp"); returns the one
/// installed before. Tests install their own.
TZemSaveDialogHook ZemSetSaveDialogHook(TZemSaveDialogHook hook);

/// The toolbar's disk button: holds the picture, asks for a file name, completes it with ".bmp"
/// when it has no extension and saves it by its extension, then restores the hold flag it found.
/// A cancelled dialog leaves the display held (so play offers to resume), and so does a failed
/// save, whose error is thrown on.
void ZemSaveWithDialog(TZemDataDisplay& display);
