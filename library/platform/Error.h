// The platform's error value: a domain, a code and optional details. A null Error
// (empty domain) is the "no error" of the operations that report one.
#pragma once

#include <QString>
#include <QVariantMap>

namespace orvel {

struct Error {
    QString domain;
    qint64 code = 0;
    QVariantMap userInfo;

    bool isNull() const { return domain.isEmpty(); }
};

// The URL-loading domain and the codes of it that the library names.
inline const QString URLErrorDomain = QStringLiteral("NSURLErrorDomain");

namespace URLError {
inline constexpr qint64 Unknown = -1;
inline constexpr qint64 Cancelled = -999;
inline constexpr qint64 BadURL = -1000;
inline constexpr qint64 TimedOut = -1001;
inline constexpr qint64 UnsupportedURL = -1002;
inline constexpr qint64 CannotFindHost = -1003;
inline constexpr qint64 CannotConnectToHost = -1004;
inline constexpr qint64 NetworkConnectionLost = -1005;
inline constexpr qint64 HTTPTooManyRedirects = -1007;
inline constexpr qint64 NotConnectedToInternet = -1009;
inline constexpr qint64 RedirectToNonExistentLocation = -1010;
inline constexpr qint64 BadServerResponse = -1011;
inline constexpr qint64 UserCancelledAuthentication = -1012;
inline constexpr qint64 UserAuthenticationRequired = -1013;
inline constexpr qint64 ZeroByteResource = -1014;
inline constexpr qint64 CannotDecodeContentData = -1016;
inline constexpr qint64 CannotParseResponse = -1017;
inline constexpr qint64 FileDoesNotExist = -1100;
inline constexpr qint64 NoPermissionsToReadFile = -1102;
inline constexpr qint64 DataLengthExceedsMaximum = -1103;
inline constexpr qint64 SecureConnectionFailed = -1200;
inline constexpr qint64 ServerCertificateUntrusted = -1202;
inline constexpr qint64 ClientCertificateRequired = -1206;
}  // namespace URLError

}  // namespace orvel
