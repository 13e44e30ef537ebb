// Small URL operations: the query as a dictionary, loose comparison, telephone links, attachment
// and HTML file tests, the maps URLs of an address and the store URL of the management application.
#pragma once

#include "platform/foundation/Url.h"

#include <QtCore/QMap>
#include <QtCore/QString>
#include <optional>

namespace URLUtils {

// Image format codes of imageFormatForAssetLibraryUrl.
inline constexpr int kImageFormatJPEG = 0;
inline constexpr int kImageFormatPNG = 1; // also for GIF
inline constexpr int kImageFormatUnknown = 2;

// The folder of the attachment store.
inline constexpr auto kMailAttachmentsDirectoryName = u"mailattachments";
// The host of the platform maps service.
inline constexpr auto kPlatformMapsHost = u"maps.apple.com";

// The query split at "&", each part at "="; a part of exactly two pieces maps its name to its value,
// both percent-decoded as UTF-8 ("+" is kept); other parts, and parts whose escapes do not decode, are
// skipped; a later name replaces an earlier one. Empty without a query.
QMap<QString, QString> queryParameterDictionary(const fnd::Url& url);

// The values of the query parameter "ext", in order, decide: the first that is "PNG" or "GIF" gives
// kImageFormatPNG, the first that is "JPG" kImageFormatJPEG (case ignored); without a deciding value,
// kImageFormatUnknown. Names and values are decoded as in a form ("+" is a space).
int imageFormatForAssetLibraryUrl(const fnd::Url& url);

// True when a component of the URL's path is exactly "mailattachments".
bool fileUrlIsInMailAttachmentDirectory(const fnd::Url& url);

// True when the path extension is "html", "htm" or "xhtml" (case-sensitive).
bool isHtmlFile(const fnd::Url& url);

// "http://maps.apple.com/?q=" and the address, its line feeds replaced by spaces and then
// percent-encoded (StringUrlEncodeDecode::urlEncode); nothing when no URL can be built.
std::optional<fnd::Url> appleMapUrlForLocation(const QString& location);
// "comgooglemaps://?q=" and the address, treated the same way.
std::optional<fnd::Url> googleMapUrlForLocation(const QString& location);

// The URL's text with its scheme, where it stands at the start, replaced by "tel"; a URL without a
// scheme is returned unchanged.
std::optional<fnd::Url> replaceSchemeWithTelScheme(const fnd::Url& url);

// True when the URLs are equal, or when all of these hold: schemes equal ignoring case, hosts equal
// ignoring case, paths (decoded) equal exactly, ports both absent or equal, queries equal exactly. A
// part absent from both counts as equal; absent from one only, as different.
bool isEquivalentToUrl(const fnd::Url& url, const fnd::Url& other);

// The store page of the management application:
// "com.tovrin.fernwick://AppMgmt/LaunchWebStore?store=Store".
fnd::Url tekuStoreUrl();

} // namespace URLUtils
