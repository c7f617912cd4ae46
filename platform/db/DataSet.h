#pragma once
// Stand-in for the platform's data-set types: named result fields and named
// parameters with the usual typed accessors. Field and parameter names are
// matched without regard to case.

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace db {

// What a failure says about trying again: the connection went (a server
// restart, a network fault), so the statement may run on a new one; or
// another attachment holds what the statement changes (a table in use, a
// locked row), so it may run once that lets go. The access components, which
// know the client's codes, tell them apart.
enum class TErrorCause { Other, ConnectionLost, ObjectInUse };

// Raised by the access components; what() is the server's message text.
class EDatabaseError : public std::runtime_error {
public:
    explicit EDatabaseError(const std::string& msg, long sqlCode = 0, long gdsCode = 0,
                            TErrorCause cause = TErrorCause::Other)
        : std::runtime_error(msg), SQLCode(sqlCode), GDSCode(gdsCode), Cause(cause) {}
    long SQLCode;
    long GDSCode;  // the first code of the client's status
    TErrorCause Cause;
};

enum class TFieldKind { Null, Text, Integer, Float, Date, Time, DateTime, Blob, Boolean };

// Reads the contents of a BLOB value of the current row on demand.
class TBlobSource {
public:
    virtual std::string ReadBlob(uint64_t id) = 0;

protected:
    ~TBlobSource() = default;
};

// One value of the current row. Null reads as "" / 0 / false.
class TField {
public:
    TField(std::string name, TFieldKind kind) : fName(std::move(name)), fKind(kind) {}
    const std::string& FieldName() const { return fName; }
    TFieldKind Kind() const { return fKind; }
    bool IsNull() const { return fNull; }
    // Texts as stored (CHAR values keep their padding); numbers in decimal with
    // their scale; dates as yyyy-mm-dd [hh:mm:ss]; BLOB contents as bytes.
    std::string AsString() const;
    // The text of a text or BLOB value where it lies in the field, without a
    // copy; valid until the query moves to the next row. Empty for NULL and
    // for the other kinds.
    std::string_view TextView() const;
    int32_t AsInteger() const;
    int64_t AsInt64() const;
    double AsFloat() const;
    bool AsBoolean() const;

    // Filled by the query that owns the field.
    void SetNull() { fNull = true; fText.clear(); fInt = 0; fScale = 0; fFloat = 0; fBlobSource = nullptr; }
    void SetText(std::string v) { fNull = false; fText = std::move(v); fBlobSource = nullptr; }
    // The same into the field's own buffer, which the next row then reuses:
    // a query sets every text field of every row it fetches.
    void AssignText(const char* data, size_t size) {
        fNull = false;
        fText.assign(data, size);
        fBlobSource = nullptr;
    }
    // A BLOB is read when its value is first asked for: a reader that skips
    // a column of a row costs no trip into the database for it.
    void SetBlob(TBlobSource* source, uint64_t id) {
        fNull = false;
        fText.clear();
        fBlobSource = source;
        fBlobId = id;
    }
    void SetInt(int64_t v, int scale) { fNull = false; fInt = v; fScale = scale; }
    void SetFloat(double v) { fNull = false; fFloat = v; }

private:
    const std::string& Text() const;
    std::string fName;
    TFieldKind fKind;
    bool fNull = true;
    mutable std::string fText;   // Text, Date/Time/DateTime (formatted), Blob, Boolean ("1"/"0")
    mutable TBlobSource* fBlobSource = nullptr;  // set while a BLOB is still unread
    uint64_t fBlobId = 0;
    int64_t fInt = 0;    // Integer with fScale (scale <= 0 as stored)
    int fScale = 0;
    double fFloat = 0;
};

enum class TParamKind { Null, Text, Integer, Float, Blob };

class TParam {
public:
    explicit TParam(std::string name) : fName(std::move(name)) {}
    const std::string& Name() const { return fName; }
    TParamKind Kind() const { return fKind; }
    bool IsNull() const { return fKind == TParamKind::Null; }
    void Clear() { fKind = TParamKind::Null; fText.clear(); }
    void SetAsString(const std::string& v) { fKind = TParamKind::Text; fText = v; }
    void SetAsInteger(int64_t v) { fKind = TParamKind::Integer; fInt = v; }
    void SetAsFloat(double v) { fKind = TParamKind::Float; fFloat = v; }
    // Binary large object data, bound as a BLOB.
    void SetAsBlob(const std::string& bytes) { fKind = TParamKind::Blob; fText = bytes; }
    const std::string& Text() const { return fText; }
    int64_t Int() const { return fInt; }
    double Float() const { return fFloat; }

private:
    std::string fName;
    TParamKind fKind = TParamKind::Null;
    std::string fText;
    int64_t fInt = 0;
    double fFloat = 0;
};

// The named parameters of a statement, in order of first appearance.
class TParams {
public:
    int Count() const { return static_cast<int>(fItems.size()); }
    TParam* Items(int i) const { return fItems[static_cast<size_t>(i)].get(); }
    TParam* FindParam(const std::string& name) const;  // case-insensitive, or null
    TParam* ParamByName(const std::string& name) const;  // raises EDatabaseError when absent
    TParam* Add(const std::string& name);
    void Clear() { fItems.clear(); }

private:
    std::vector<std::unique_ptr<TParam>> fItems;
};

class TFields {
public:
    int Count() const { return static_cast<int>(fItems.size()); }
    TField* Items(int i) const { return fItems[static_cast<size_t>(i)].get(); }
    TField* FindField(const std::string& name) const;    // case-insensitive, or null
    TField* FieldByName(const std::string& name) const;  // raises EDatabaseError when absent
    TField* Add(const std::string& name, TFieldKind kind);
    void Clear() { fItems.clear(); }

private:
    std::vector<std::unique_ptr<TField>> fItems;
};

}  // namespace db
