#pragma once
#include <QByteArray>
#include <QByteArrayView>
#include <QString>

#include <vector>

namespace Core::Http {

// The head of the request being served: start line, decoded path and header fields. The
// connection keeps one and refills it for each request of a keep-alive connection, so its
// arrays keep their capacity; fields sit back to back in one array with a small table of
// offsets, found by a scan (requests carry a handful of fields).
class RequestHead {
public:
    // Empties the head, keeping the capacity.
    void clear();
    void setStartLine(QByteArrayView method, QByteArrayView target, int version);
    // Stores the name lower-cased.
    void addField(QByteArrayView name, QByteArrayView value);

    const QByteArray& method() const { return m_method; }
    const QByteArray& target() const { return m_target; }
    // Percent-decoded path without the query.
    const QString& path() const { return m_path; }
    // The query without its "?"; empty when the target has none.
    QByteArrayView query() const;
    bool hasQuery() const { return m_queryAt >= 0; }
    int version() const { return m_version; }

    // Values of the field by lower-case name, repeats joined with ", "; empty when absent.
    QByteArray value(QByteArrayView lowerName) const;
    bool contains(QByteArrayView lowerName) const;

private:
    struct Field {
        qsizetype name;
        qsizetype nameSize;
        qsizetype value;
        qsizetype valueSize;
    };
    QByteArrayView nameOf(const Field& f) const { return QByteArrayView(m_fieldBytes).sliced(f.name, f.nameSize); }
    QByteArrayView valueOf(const Field& f) const { return QByteArrayView(m_fieldBytes).sliced(f.value, f.valueSize); }
    void decodePath(QByteArrayView rawPath);

    QByteArray m_method;
    QByteArray m_target;
    QString m_path;
    qsizetype m_queryAt = -1;
    int m_version = 11;
    QByteArray m_fieldBytes;
    std::vector<Field> m_fields;
};

} // namespace Core::Http
