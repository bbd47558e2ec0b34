#pragma once
// The project's own exception family. Every failure meant for a person or a peer
// derives from VellmoraError and carries a message fit to be shown as it is.
#include <QString>
#include <exception>
#include <string>

namespace Core {

class VellmoraError : public std::exception {
public:
    explicit VellmoraError(QString message) : m_message(std::move(message)), m_utf8(m_message.toStdString()) {}
    const QString& message() const noexcept { return m_message; }
    const char* what() const noexcept override { return m_utf8.c_str(); }

private:
    QString m_message;
    std::string m_utf8;
};

// An error whose message the peer should see, with the HTTP status to answer.
class UserError : public VellmoraError {
public:
    UserError(int status, QString message) : VellmoraError(std::move(message)), m_status(status) {}
    int status() const noexcept { return m_status; }

private:
    int m_status;
};

// A file-system failure with the OS error code and the path concerned.
class FileSystemError : public VellmoraError {
public:
    FileSystemError(QString message, QString path, int osError = 0)
        : VellmoraError(std::move(message)), m_path(std::move(path)), m_osError(osError)
    {}
    const QString& path() const noexcept { return m_path; }
    int osError() const noexcept { return m_osError; }

private:
    QString m_path;
    int m_osError;
};

// The folder lies on a disk that is not attached now: its path leads to another volume
// (the system disk, where the disk should be mounted), so nothing may be written there.
class VolumeMissingError : public FileSystemError {
public:
    using FileSystemError::FileSystemError;
};

// A socket could not be bound or opened (for instance the port is taken).
class SocketError : public VellmoraError {
public:
    using VellmoraError::VellmoraError;
};

} // namespace Core
