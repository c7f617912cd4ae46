#include "platform/zeos/ZConnection.h"

#include <ibase.h>
#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <exception>
#include <iterator>
#include <mutex>
#include <unordered_map>
#include <utility>

#include "platform/rtl/StringList.h"

// Older client headers lack the Firebird 3 boolean type.
#ifndef SQL_BOOLEAN
#define SQL_BOOLEAN 32764
#endif

namespace zeos {

namespace {

// The attachment asks for the same dialect as a plain number in Connect; the two must agree.
constexpr unsigned short kDialect = SQL_DIALECT_V6;
// Room for the first describe. A result with up to 32 columns needs one round trip, a wider one is
// described a second time.
constexpr short kInitialColumns = 32;
// The client takes segment lengths as an unsigned short, so a chunk must stay below 65536 bytes.
// ReadBlob also puts a buffer of this size on the stack.
constexpr unsigned short kBlobChunk = 32 * 1024;

// fb_interpret gives one line per status entry; callers want one line of text.
std::string StatusText(const ISC_STATUS* status) {
    // The interpreter moves the pointer p along the status vector, so the vector itself stays
    // intact for the caller. Follow-up lines begin with a dash, which is dropped, and the lines
    // are joined by single spaces.
    std::string out;
    const ISC_STATUS* p = status;
    char buf[1024];
    while (fb_interpret(buf, sizeof buf, &p) > 0) {
        const char* line = buf;
        if (*line == '-') ++line;
        if (!*line) continue;
        if (!out.empty()) out += ' ';
        out += line;
    }
    if (out.empty()) out = "Unknown database error";
    return out;
}

// The client reports a lost connection and a held object under several
// codes, each of which may stand first or further down the status.
db::TErrorCause CauseOf(const ISC_STATUS* status) {
    static const ISC_STATUS kLost[] = {isc_network_error,    isc_net_read_err, isc_net_write_err,
                                       isc_lost_db_connection, isc_conn_lost,  isc_shutdown,
                                       isc_shutinprog,       isc_att_shutdown, isc_net_server_shutdown};
    static const ISC_STATUS kInUse[] = {isc_obj_in_use,  isc_lock_conflict,          isc_deadlock,
                                        isc_update_conflict, isc_concurrent_transaction, isc_lock_timeout,
                                        isc_read_conflict};
    auto among = [](ISC_STATUS code, const auto& codes) {
        return std::find(std::begin(codes), std::end(codes), code) != std::end(codes);
    };
    // A lost connection ends the scan at once, a held object is only remembered. A status with a
    // deadlock first and a network error after it therefore counts as ConnectionLost.
    db::TErrorCause cause = db::TErrorCause::Other;
    // Pairs of kind and value up to the end or the warnings; a counted string
    // takes one more.
    for (const ISC_STATUS* p = status; *p != isc_arg_end && *p != isc_arg_warning; p += *p == isc_arg_cstring ? 3 : 2) {
        // Only entries of this kind carry an error code. The others hold strings or numbers whose
        // values could coincide with one.
        if (*p != isc_arg_gds) continue;
        if (among(p[1], kLost)) return db::TErrorCause::ConnectionLost;
        if (among(p[1], kInUse)) cause = db::TErrorCause::ObjectInUse;
    }
    return cause;
}

// The SQL code, the engine's first code and the cause come from the vector, the wording from the
// caller. End relies on this to word the failure before it issues a rollback.
db::EDatabaseError ErrorOf(const ISC_STATUS* status, const std::string& text) {
    return db::EDatabaseError(text, isc_sqlcode(status), static_cast<long>(status[1]), CauseOf(status));
}

[[noreturn]] void RaiseStatus(const ISC_STATUS* status) { throw ErrorOf(status, StatusText(status)); }

// Owns one descriptor area of variable length. In it sqln is the number of entries there is room
// for and sqld the number the server reports, which can be larger. It is freed by hand, hence no
// copying.
class SqlDa {
public:
    SqlDa() { Alloc(1); }
    ~SqlDa() { std::free(fDa); }
    SqlDa(const SqlDa&) = delete;
    SqlDa& operator=(const SqlDa&) = delete;
    // Throws away the old area with everything described in it. The new one is zeroed, so count()
    // is 0 until a describe fills it. References taken from var() before the call are no longer
    // valid.
    void Alloc(short n) {
        std::free(fDa);
        size_t bytes = XSQLDA_LENGTH(n);
        fDa = static_cast<XSQLDA*>(std::calloc(1, bytes));
        if (!fDa) throw std::bad_alloc();
        fDa->version = SQLDA_VERSION1;
        fDa->sqln = n;
    }
    XSQLDA* get() const { return fDa; }
    XSQLDA* operator->() const { return fDa; }
    XSQLVAR& var(int i) const { return fDa->sqlvar[i]; }
    int count() const { return fDa->sqld; }

private:
    XSQLDA* fDa = nullptr;
};

// Opens a text BLOB without a conversion into the connection's character
// set: the server would put every segment through its transliteration, with
// several system calls each time.
const char kAsStoredBpb[] = {isc_bpb_version1, isc_bpb_target_interp, 1, 0 /* NONE */};

// The byte length of an open BLOB, or -1 when the engine does not say.
long long BlobLength(isc_blob_handle& blob) {
    ISC_STATUS_ARRAY st;
    const char items[] = {isc_info_blob_total_length};
    char out[32];
    if (isc_blob_info(st, &blob, sizeof items, items, sizeof out, out)) return -1;
    if (out[0] != isc_info_blob_total_length) return -1;
    const short size = static_cast<short>(isc_vax_integer(out + 1, 2));
    if (size <= 0 || size > 8 || 3 + size > static_cast<int>(sizeof out)) return -1;
    return isc_portable_integer(reinterpret_cast<const ISC_UCHAR*>(out + 3), size);
}

// Largest byte count of one character, to cut the padding that the server adds
// to a CHAR value up to the byte capacity of the column.
int BytesPerChar(int charsetId) {
    switch (charsetId) {
        case 3: return 3;            // UNICODE_FSS
        case 4: case 69: return 4;   // UTF8, GB18030
        case 5: case 6: case 44: case 56: case 57: case 67: case 68: return 2;
        // A set not listed here counts as one byte per character, and ReadRow then leaves its
        // padding as it came.
        default: return 1;
    }
}

// Counts the bytes that do not continue a character, that is, those not of the form 10xxxxxx. The
// word "ção" has 5 bytes and counts as 3. Malformed input is not rejected.
size_t Utf8Length(std::string_view s) {
    size_t n = 0;
    for (unsigned char c : s)
        if ((c & 0xC0) != 0x80) ++n;
    return n;
}

std::string Two(int v) {
    char b[8];
    std::snprintf(b, sizeof b, "%02d", v);
    return b;
}

// The decoded year counts from 1900 and the month from 0, so tm_year 124, tm_mon 0 and tm_mday 5
// give 2024-01-05.
std::string FormatDate(const ISC_DATE& d) {
    struct tm t {};
    isc_decode_sql_date(&d, &t);
    char b[32];
    std::snprintf(b, sizeof b, "%04d-%02d-%02d", t.tm_year + 1900, t.tm_mon + 1, t.tm_mday);
    return b;
}

// The value counts ten-thousandths of a second since midnight. The decoded struct has no fraction,
// so that is taken from the remainder: 452961250 is 45296 whole seconds and 1250 over, giving
// 12:34:56.1250. A whole second gets no fraction at all.
std::string FormatTime(ISC_TIME tv) {
    struct tm t {};
    isc_decode_sql_time(&tv, &t);
    std::string s = Two(t.tm_hour) + ":" + Two(t.tm_min) + ":" + Two(t.tm_sec);
    if (unsigned frac = tv % 10000) {
        char b[8];
        std::snprintf(b, sizeof b, ".%04u", frac);
        s += b;
    }
    return s;
}

// The shortest text that reads back as the same single-precision value, so a
// FLOAT column holding 1.1 reads 1.1 and not 1.100000023841858.
double FloatToDouble(float f) {
    // The value is printed with the fewest digits that identify the float and parsed again as a
    // double. Should the printing fail, the plain widened value is returned.
    char buf[64];
    auto [p, ec] = std::to_chars(buf, buf + sizeof buf, f);
    double d = f;
    if (ec == std::errc()) std::from_chars(buf, p, d);
    return d;
}

// Replaces :NAME outside literals and comments by '?', collecting the names in
// order of appearance (a name may repeat).
std::string ParseParams(const std::string& text, std::vector<std::string>& names) {
    // One pass copies the text and recognises, in this order, quoted text, line comments, block
    // comments and the two forms of a parameter. From "A = ':X' AND B = :Y OR C = :Y" it makes "A
    // = ':X' AND B = ? OR C = ?" with the names Y and Y.
    std::string out;
    out.reserve(text.size());
    const size_t n = text.size();
    // Bytes from 0x80 up count as letters, so a UTF-8 name is taken whole and never split inside a
    // character.
    auto isNameChar = [](unsigned char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' ||
               c == '$' || c >= 0x80;
    };
    size_t i = 0;
    while (i < n) {
        char c = text[i];
        if (c == '\'' || c == '"') {
            // A doubled quote needs no special case: 'it''s' is read as two literals side by side
            // and copied the same. Without a closing quote the rest of the text belongs to the
            // literal.
            size_t e = text.find(c, i + 1);
            e = e == std::string::npos ? n : e + 1;
            out.append(text, i, e - i);
            i = e;
        } else if (c == '-' && i + 1 < n && text[i + 1] == '-') {
            // The line break is not part of the comment; the next turn of the loop copies it as an
            // ordinary character.
            size_t e = text.find('\n', i);
            e = e == std::string::npos ? n : e;
            out.append(text, i, e - i);
            i = e;
        } else if (c == '/' && i + 1 < n && text[i + 1] == '*') {
            size_t e = text.find("*/", i + 2);
            e = e == std::string::npos ? n : e + 2;
            out.append(text, i, e - i);
            i = e;
        } else if (c == ':' && i + 1 < n && text[i + 1] == '"') {
            // The quoted form :"Some name" allows characters that a plain name cannot have, such
            // as spaces. If the closing quote is missing, the remainder is passed on as written.
            size_t e = text.find('"', i + 2);
            if (e == std::string::npos) {
                out.append(text, i, n - i);
                i = n;
            } else {
                names.push_back(text.substr(i + 2, e - i - 2));
                out += '?';
                i = e + 1;
            }
        } else if (c == ':' && i + 1 < n && isNameChar(static_cast<unsigned char>(text[i + 1])) &&
                   !(text[i + 1] >= '0' && text[i + 1] <= '9')) {
            // The first character must not be a digit, so ":5" stays in the text as it is, and so
            // does a colon before any other sign. Later characters may be digits.
            size_t e = i + 1;
            while (e < n && isNameChar(static_cast<unsigned char>(text[e]))) ++e;
            names.push_back(text.substr(i + 1, e - i - 1));
            out += '?';
            i = e;
        } else {
            out += c;
            ++i;
        }
    }
    return out;
}

// Bytes outside a to z are left alone, so UTF-8 sequences survive and two names differing only in
// an accented letter's case stay different.
std::string UpperAscii(std::string s) {
    for (char& c : s)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return s;
}

}  // namespace

// ---------------------------------------------------------------------------

struct TZQuery::Impl : db::TBlobSource {
    explicit Impl(TZQuery* q) : self(q), conn(q) {}
    virtual ~Impl() = default;

    TZQuery* self;
    // Becomes null by itself when the connection is destroyed, which is why the methods test it
    // before using it.
    rtl::TCompRef<TZConnection> conn;
    // Lines without their line breaks; they are joined with CR LF when sent.
    std::vector<std::string> sql;

    // What the current text parses to; rebuilt when the text or ParamCheck changes.
    bool parsed = false;
    // SQL() hands out the lines for direct editing, so a change can only be noticed by comparing
    // them with this copy.
    std::vector<std::string> parsedSql;
    bool parsedParamCheck = true;
    // The text as the server gets it, with markers in place of names.
    std::string execText;
    // One entry per marker, in text order, pointing into params. A name used twice appears here
    // twice with the same parameter.
    std::vector<db::TParam*> positions;
    db::TParams params;

    // Server-side state of the prepared statement.
    isc_stmt_handle stmt = 0;
    bool prepared = false;
    // Compared with execText to decide whether the server's statement still fits the text.
    std::string preparedText;
    int stmtType = 0;
    // After SetupOutput the output descriptor points into outBuf and outInd, so neither vector may
    // be resized until the next prepare.
    SqlDa in, out;
    std::vector<int64_t> outBuf;  // int64 elements keep every column 8-byte aligned
    std::vector<short> outInd;
    // Per column: a text BLOB in the character set NONE, whose bytes are read
    // as stored, as the column's character set says, whatever the set the
    // BLOB itself was written in (a source of the system tables cast to NONE).
    std::vector<char> outBlobAsStored;
    // The input types as the server described them. BindParams overwrites the live descriptor on
    // each run and starts again from this copy.
    std::vector<XSQLVAR> inDescribed;
    // Storage for bound numbers and BLOB ids, one block per marker; ordinary text is not copied
    // here.
    std::vector<std::vector<int64_t>> inScratch;
    std::vector<short> inInd;
    db::TFields fields;

    // Result state.
    bool active = false;
    bool eof = true;
    bool cursorOpen = false;
    bool usesReadTr = false;
    isc_tr_handle* tr = nullptr;  // the transaction the open result reads in
    long rowNo = 0;
    int rowsAffected = -1;
    // Rows of a cursor fetched ahead, each as the output buffers held it.
    std::vector<int64_t> aheadBuf;
    std::vector<short> aheadInd;
    size_t aheadRows = 0, aheadNext = 0;
    bool aheadEnd = false;          // the cursor gave its last row
    std::exception_ptr aheadError;  // raised by the fetch after the rows ahead
    // The texts of their BLOBs, read with them; a BLOB that could not be read
    // then is read when it is asked for, and fails there.
    std::vector<std::string> aheadBlobs;
    std::vector<char> aheadBlobRead;
    std::string* rowBlobs = nullptr;  // of the row being read, per column
    const char* rowBlobRead = nullptr;

    TZConnection::Impl& Conn();
    void SyncParams();
    void EnsurePrepared(isc_tr_handle* tr);
    void Unprepare();
    void SetupOutput();
    void BindParams(isc_tr_handle* tr);
    void ExecuteCursor();
    bool Fetch();
    void ForgetAhead();
    void FetchAhead();
    // Rows of a cursor leave their BLOBs to be read on demand, but for the
    // texts read ahead with them; a singleton's transaction may end at once,
    // so its BLOBs are read with the row.
    void ReadRow(isc_tr_handle* trh, bool lazyBlobs);
    std::string ReadBlob(const ISC_QUAD& id, isc_tr_handle* trh, bool asStored);
    std::string ReadBlob(uint64_t id, bool asStored);
    std::string ReadBlob(uint64_t id) override { return ReadBlob(id, false); }
    // The source of the BLOBs read as stored.
    struct AsStoredSource : db::TBlobSource {
        explicit AsStoredSource(Impl& q) : query(q) {}
        Impl& query;
        std::string ReadBlob(uint64_t id) override { return query.ReadBlob(id, true); }
    } asStoredSource{*this};
    void FetchSingleton(isc_tr_handle* tr);
    void Open();
    void Close();
    void ExecSQL();
    int ReadRowsAffected();
};

// Holds up to three transactions side by side: the shared one for reading, the pending one for
// changes and the idle snapshot. A handle of 0 means that the transaction is not running, and the
// methods below keep to that.
struct TZConnection::Impl {
    explicit Impl(TZConnection* c) : self(c) {}
    TZConnection* self;
    // Zero while disconnected; the other handles are only usable while this one is set.
    isc_db_handle db = 0;
    isc_tr_handle readTr = 0;
    int readUsers = 0;           // open results that read in readTr
    isc_tr_handle userTr = 0;    // with AutoCommit off: the pending transaction
    // The caller's wish, kept across a disconnect and honoured again by the next Connect.
    bool hold = false;
    isc_tr_handle heldTr = 0;    // the idle snapshot while hold is on
    TZDatabaseInfo info;
    // Not owned. Queries enter and leave the list in SetConnection, and it is walked when
    // statements or results must be given up on the connection's account.
    std::vector<TZQuery::Impl*> queries;

    // Whether the engine of this process opens the file itself: no host in
    // the connection, nor in its name ("host:path", "host/port:path",
    // "\\host\path", "inet://host/path"). On Windows a letter, a colon and a
    // slash are a drive; elsewhere a one-letter name before a colon is a host.
    bool Embedded() const {
        const std::string& d = self->Database;
        // A search backwards from position 0 can only match at the start, so this tests for a
        // leading double backslash.
        if (!self->HostName.empty() || d.rfind("\\\\", 0) == 0 || d.find("://") != std::string::npos) return false;
        const size_t colon = d.find(':');
        // Without a colon the name is a local path or an alias. With one, "server:/data/a.fdb" is
        // remote, while "C:\data\a.fdb" is local on Windows only.
        if (colon == std::string::npos) return true;
#ifdef _WIN32
        return colon == 1 && std::isalpha(static_cast<unsigned char>(d[0])) && d.size() > 2 &&
               (d[2] == '\\' || d[2] == '/');
#else
        return false;
#endif
    }

    std::string ConnectString() const {
        // Host "srv", port 3051 and database "/data/a.fdb" give "srv/3051:/data/a.fdb". Port 0
        // leaves the number out, and without a host the port plays no part.
        if (self->HostName.empty()) return self->Database;
        std::string s = self->HostName;
        if (self->Port != 0) s += "/" + std::to_string(self->Port);
        return s + ":" + self->Database;
    }

    std::vector<char> Tpb(bool write) const {
        std::vector<char> t{isc_tpb_version3, write ? char(isc_tpb_write) : char(isc_tpb_read)};
        switch (self->TransactIsolationLevel) {
            case TZTransactIsolationLevel::tiRepeatableRead: t.push_back(isc_tpb_concurrency); break;
            case TZTransactIsolationLevel::tiSerializable: t.push_back(isc_tpb_consistency); break;
            default:
                // With record versions a reader gets the last committed version of a row that
                // another transaction is changing, instead of running into a conflict.
                t.push_back(isc_tpb_read_committed);
                t.push_back(isc_tpb_rec_version);
        }
        // Fail at once on a lock conflict: an unattended update must not hang.
        t.push_back(isc_tpb_nowait);
        return t;
    }

    // The handle must be 0 on entry. Callers that keep a transaction across calls test for that
    // first.
    void Start(isc_tr_handle& tr, bool write) {
        ISC_STATUS_ARRAY st;
        std::vector<char> tpb = Tpb(write);
        if (isc_start_transaction(st, &tr, 1, &db, static_cast<unsigned short>(tpb.size()), tpb.data()))
            RaiseStatus(st);
    }

    // Afterwards the handle is 0 whether the call returns or throws. An empty handle is accepted
    // and does nothing, so cleanup code need not test for one.
    void End(isc_tr_handle& tr, bool commit) {
        if (!tr) return;
        ISC_STATUS_ARRAY st;
        if (commit ? isc_commit_transaction(st, &tr) : isc_rollback_transaction(st, &tr)) {
            std::string msg = StatusText(st);
            ISC_STATUS_ARRAY st2;
            // A failed commit leaves the transaction running, so it is rolled back. That call gets
            // its own status vector, because the first error is the one to be reported.
            if (commit) isc_rollback_transaction(st2, &tr);
            tr = 0;
            throw ErrorOf(st, msg);
        }
        tr = 0;
    }

    // For cleanup, where another exception may already be on its way or the result no longer
    // matters. Database errors are dropped and the handle is cleared in any case.
    void EndQuietly(isc_tr_handle& tr, bool commit) {
        try {
            End(tr, commit);
        } catch (const db::EDatabaseError&) {
        }
        tr = 0;
    }

    // Only a saving: a snapshot that cannot be had costs time, not the run.
    void StartHeld() {
        // A snapshot already running is kept, not replaced. It is read-only and uses snapshot
        // isolation whatever level the connection is set to.
        if (!db || heldTr) return;
        const char tpb[] = {isc_tpb_version3, isc_tpb_read, isc_tpb_concurrency, isc_tpb_nowait};
        ISC_STATUS_ARRAY st;
        if (isc_start_transaction(st, &heldTr, 1, &db, static_cast<unsigned short>(sizeof tpb), tpb)) heldTr = 0;
    }

    // The transaction a SELECT reads in: the pending one when AutoCommit is off
    // and it has changes, otherwise the shared read transaction.
    isc_tr_handle* ReadTransaction(bool& shared) {
        // The pending transaction comes first because its uncommitted changes are invisible to any
        // other. The caller learns through shared whether it must count itself in readUsers while
        // its result is open, and calls ReleaseRead when finished.
        if (userTr) {
            shared = false;
            return &userTr;
        }
        if (!readTr) Start(readTr, !self->ReadOnly);
        shared = true;
        return &readTr;
    }

    // Does nothing while a result still reads in the shared transaction, so callers may use it
    // unconditionally once their own count is settled.
    void ReleaseRead() {
        if (readUsers == 0 && readTr) EndQuietly(readTr, true);
    }

    void CheckOpen() const {
        if (!db) throw db::EDatabaseError("Database connection is not open");
    }

    void ReadInfo();
};

// The gate to the server: it throws when the query has no connection, or has one that is not open,
// before any client call gets an empty handle.
TZConnection::Impl& TZQuery::Impl::Conn() {
    TZConnection* c = conn.get();
    if (!c) throw db::EDatabaseError("Query has no database connection");
    TZConnection::Impl& ci = *c->impl();
    ci.CheckOpen();
    return ci;
}

void TZQuery::Impl::SyncParams() {
    if (parsed && parsedParamCheck == self->ParamCheck && parsedSql == sql) return;
    std::string text;
    for (size_t i = 0; i < sql.size(); ++i) {
        if (i) text += "\r\n";
        text += sql[i];
    }
    std::vector<std::string> names;
    // With ParamCheck off the text goes out untouched and has no parameters. Procedure and trigger
    // sources need that, since the colons before their own variables must reach the server.
    std::string exec = self->ParamCheck ? ParseParams(text, names) : text;

    // Values survive a text change for parameters that keep their name.
    std::unordered_map<std::string, db::TParam> old;
    // The values are copied out before the list is cleared. Upper-case keys let the value of :id
    // carry over to :ID in the new text.
    for (int i = 0; i < params.Count(); ++i) old.emplace(UpperAscii(params.Items(i)->Name()), *params.Items(i));
    params.Clear();
    // These pointers lead into params and must go together with its entries.
    positions.clear();
    for (const std::string& name : names) {
        db::TParam* p = params.FindParam(name);
        if (!p) {
            p = params.Add(name);
            auto it = old.find(UpperAscii(name));
            if (it != old.end()) *p = it->second;
        }
        // "X = :A OR Y = :A" adds one parameter but two positions, so setting A once fills both
        // markers.
        positions.push_back(p);
    }
    execText = std::move(exec);
    parsedSql = sql;
    parsedParamCheck = self->ParamCheck;
    parsed = true;
}

// Drops the statement at the server and forgets it here even if the drop fails, so the next
// prepare allocates a fresh one. The result flags are not touched; a caller with an open result
// closes it first.
void TZQuery::Impl::Unprepare() {
    if (stmt) {
        ISC_STATUS_ARRAY st;
        isc_dsql_free_statement(st, &stmt, DSQL_drop);
        stmt = 0;
    }
    cursorOpen = false;
    prepared = false;
    preparedText.clear();
}

// Prepares only when the text differs from the one last prepared, so repeated runs with new values
// cost no new prepare. The transaction passed in must be running.
void TZQuery::Impl::EnsurePrepared(isc_tr_handle* trh) {
    SyncParams();
    if (prepared && preparedText == execText) return;
    TZConnection::Impl& ci = Conn();
    ISC_STATUS_ARRAY st;
    // Cleared before the first server call, so that a failure on the way leaves the query to be
    // prepared again.
    prepared = false;
    if (!stmt && isc_dsql_allocate_statement(st, &ci.db, &stmt)) RaiseStatus(st);

    out.Alloc(kInitialColumns);
    // A length of 0 tells the client that the text ends at its null character.
    if (isc_dsql_prepare(st, trh, &stmt, 0, execText.c_str(), kDialect, out.get())) RaiseStatus(st);
    // The server reports the true column count even if the room was too small. With 40 columns and
    // 32 entries the area is enlarged to 40 and described again; otherwise the last 8 would be
    // missing.
    if (out->sqld > out->sqln) {
        out.Alloc(out->sqld);
        if (isc_dsql_describe(st, &stmt, kDialect, out.get())) RaiseStatus(st);
    }

    char item = isc_info_sql_stmt_type;
    char res[16];
    if (isc_dsql_sql_info(st, &stmt, 1, &item, sizeof res, res)) RaiseStatus(st);
    // The reply is the item code, a two-byte length and the value, lowest byte first: the length
    // stands at res + 1 and the value at res + 3. Any other reply gives type 0, which matches none
    // of the types tested later.
    stmtType = res[0] == isc_info_sql_stmt_type
                   ? isc_vax_integer(res + 3, static_cast<short>(isc_vax_integer(res + 1, 2)))
                   : 0;

    // One entry is allocated even when there are no parameters, since the describe call needs an
    // area to report into.
    in.Alloc(static_cast<short>(std::max<size_t>(1, positions.size())));
    if (isc_dsql_describe_bind(st, &stmt, kDialect, in.get())) RaiseStatus(st);
    if (in->sqld > in->sqln) {
        in.Alloc(in->sqld);
        if (isc_dsql_describe_bind(st, &stmt, kDialect, in.get())) RaiseStatus(st);
    }
    // BindParams looks up positions by the server's marker index, so the counts must match. They
    // differ, for example, when the text contains a bare question mark of its own.
    if (static_cast<size_t>(in->sqld) != positions.size())
        throw db::EDatabaseError("The statement has " + std::to_string(in->sqld) + " parameter markers but " +
                                 std::to_string(positions.size()) + " named parameters");
    inDescribed.assign(in->sqlvar, in->sqlvar + in->sqld);
    inScratch.assign(static_cast<size_t>(in->sqld), {});
    inInd.assign(static_cast<size_t>(in->sqld), 0);
    // The size is rounded up to 8-byte units with one to spare: a length of 10 gives (10 + 9) / 8
    // + 1 = 3 units. Even a two-byte column gets 16 bytes, enough for the 8-byte numbers that
    // BindParams may store there.
    for (int i = 0; i < in->sqld; ++i)
        inScratch[static_cast<size_t>(i)].resize((static_cast<size_t>(inDescribed[static_cast<size_t>(i)].sqllen) + 2 + 7) / 8 + 1);

    SetupOutput();
    prepared = true;
    preparedText = execText;
}

// Works in two passes. The first adds up the space each column needs, and only when the buffer has
// its final size does the second take pointers into it; pointers taken earlier would be left
// dangling.
void TZQuery::Impl::SetupOutput() {
    std::vector<size_t> offsets;
    size_t total = 0;
    for (int i = 0; i < out.count(); ++i) {
        XSQLVAR& v = out.var(i);
        size_t len;
        // The lowest bit of the type only says that the column may be null, so it is masked off
        // for each comparison.
        switch (v.sqltype & ~1) {
            case SQL_TEXT: len = static_cast<size_t>(v.sqllen); break;
            // The characters are preceded by a two-byte length.
            case SQL_VARYING: len = static_cast<size_t>(v.sqllen) + 2; break;
            case SQL_SHORT: case SQL_LONG: case SQL_INT64: case SQL_FLOAT: case SQL_DOUBLE: case SQL_D_FLOAT:
            case SQL_TIMESTAMP: case SQL_TYPE_DATE: case SQL_TYPE_TIME: case SQL_BLOB: case SQL_ARRAY:
            case SQL_QUAD: case SQL_BOOLEAN: case SQL_NULL:
                len = static_cast<size_t>(std::max<short>(v.sqllen, 8));
                break;
            default:
                // Types this client does not decode arrive as text.
                v.sqltype = static_cast<short>(SQL_VARYING | (v.sqltype & 1));
                v.sqllen = 255;
                v.sqlsubtype = 4;
                len = 257;
        }
        // Offsets count 8-byte units. A CHAR of 10 bytes takes units 0 and 1, so an INTEGER after
        // it starts at unit 2 and the total becomes 3.
        offsets.push_back(total);
        total += (len + 7) / 8;
    }
    outBuf.assign(std::max<size_t>(total, 1), 0);
    outInd.assign(static_cast<size_t>(std::max(out.count(), 1)), 0);
    outBlobAsStored.assign(static_cast<size_t>(std::max(out.count(), 1)), 0);

    std::vector<std::string> names;
    fields.Clear();
    for (int i = 0; i < out.count(); ++i) {
        XSQLVAR& v = out.var(i);
        v.sqldata = reinterpret_cast<ISC_SCHAR*>(outBuf.data() + offsets[static_cast<size_t>(i)]);
        v.sqlind = &outInd[static_cast<size_t>(i)];
        // The scale of a text BLOB holds its character set.
        outBlobAsStored[static_cast<size_t>(i)] =
            (v.sqltype & ~1) == SQL_BLOB && v.sqlsubtype == isc_blob_text && v.sqlscale == 0;
        v.sqltype |= 1;  // always ask for a null indicator

        // The alias goes before the column's own name. Neither is null-terminated, so the length
        // fields decide where they end.
        std::string name = v.aliasname_length > 0 ? std::string(v.aliasname, static_cast<size_t>(v.aliasname_length))
                                                  : std::string(v.sqlname, static_cast<size_t>(v.sqlname_length));
        // A repeated column name gets a number: three columns called ID become ID, ID_1 and ID_2.
        // The loop goes on until the name is free, since a real column may already be called ID_1.
        if (fields.FindField(name)) {
            int k = 1;
            while (fields.FindField(name + "_" + std::to_string(k))) ++k;
            name += "_" + std::to_string(k);
        }
        db::TFieldKind kind;
        switch (v.sqltype & ~1) {
            case SQL_SHORT: case SQL_LONG: case SQL_INT64: kind = db::TFieldKind::Integer; break;
            case SQL_FLOAT: case SQL_DOUBLE: case SQL_D_FLOAT: kind = db::TFieldKind::Float; break;
            case SQL_TYPE_DATE: kind = db::TFieldKind::Date; break;
            case SQL_TYPE_TIME: kind = db::TFieldKind::Time; break;
            case SQL_TIMESTAMP: kind = db::TFieldKind::DateTime; break;
            case SQL_BLOB: kind = v.sqlsubtype == 1 ? db::TFieldKind::Text : db::TFieldKind::Blob; break;
            case SQL_BOOLEAN: kind = db::TFieldKind::Boolean; break;
            case SQL_NULL: kind = db::TFieldKind::Null; break;
            default: kind = db::TFieldKind::Text;
        }
        fields.Add(name, kind);
    }
}

// Runs before every execution, so the parameters' values at that moment are the ones sent. Numbers
// and text go out in a few plain types, and the server converts them to the type it described.
void TZQuery::Impl::BindParams(isc_tr_handle* trh) {
    for (int i = 0; i < in.count(); ++i) {
        const size_t k = static_cast<size_t>(i);
        XSQLVAR& v = in.var(i);
        const XSQLVAR& d = inDescribed[k];
        const db::TParam& p = *positions[k];
        // Restored from the saved description because the previous run may have changed type and
        // length. The added bit allows a null to be sent whatever the column permits.
        v.sqltype = static_cast<short>(d.sqltype | 1);
        v.sqlsubtype = d.sqlsubtype;
        v.sqlscale = d.sqlscale;
        v.sqllen = d.sqllen;
        v.sqldata = reinterpret_cast<ISC_SCHAR*>(inScratch[k].data());
        v.sqlind = &inInd[k];
        inInd[k] = 0;
        const int described = d.sqltype & ~1;
        const bool textTarget = described == SQL_TEXT || described == SQL_VARYING;

        // For a BLOB the content must be stored first, in the same transaction, and only its id is
        // bound. Other targets get the characters directly.
        auto bindText = [&](const std::string& s) {
            if (described == SQL_BLOB) {
                ISC_STATUS_ARRAY st;
                isc_blob_handle blob = 0;
                ISC_QUAD id{};
                if (isc_create_blob2(st, &Conn().db, trh, &blob, &id, 0, nullptr)) RaiseStatus(st);
                // A text of 70000 bytes goes out as 32768, 32768 and 4464. An empty text writes no
                // segment and gives an empty BLOB, not a null.
                for (size_t pos = 0; pos < s.size(); pos += kBlobChunk) {
                    unsigned short len = static_cast<unsigned short>(std::min<size_t>(kBlobChunk, s.size() - pos));
                    if (isc_put_segment(st, &blob, len, s.data() + pos)) {
                        // The cancel has its own status vector, so the reason for the failed write
                        // is still there to be raised.
                        ISC_STATUS_ARRAY st2;
                        isc_cancel_blob(st2, &blob);
                        RaiseStatus(st);
                    }
                }
                if (isc_close_blob(st, &blob)) RaiseStatus(st);
                std::memcpy(v.sqldata, &id, sizeof id);
                return;
            }
            // The length field is a signed short, so a larger size would not fit in it.
            if (s.size() > 32767) throw db::EDatabaseError("Value of parameter " + p.Name() + " is too long");
            v.sqltype = SQL_TEXT | 1;
            v.sqllen = static_cast<short>(s.size());
            v.sqlscale = 0;
            // For text the subtype is the character set and has to stay as described. For a number
            // it means something else and would be misread as a character set once the value is
            // sent as text.
            if (!textTarget) v.sqlsubtype = 0;
            // The characters are not copied: the descriptor points at the string passed in, which
            // must stay alive and unchanged until the statement has been executed.
            v.sqldata = const_cast<ISC_SCHAR*>(s.c_str());
        };

        switch (p.Kind()) {
            // A negative indicator marks the null, and the server then ignores the data.
            case db::TParamKind::Null: inInd[k] = -1; break;
            case db::TParamKind::Text:
            case db::TParamKind::Blob: bindText(p.Text()); break;
            case db::TParamKind::Integer: {
                int64_t val = p.Int();
                v.sqltype = SQL_INT64 | 1;
                v.sqllen = 8;
                // The value is a whole number, not units of the column's scale. With the described
                // scale of a NUMERIC(10,2) a 5 would arrive as 0.05.
                v.sqlscale = 0;
                v.sqlsubtype = 0;
                std::memcpy(v.sqldata, &val, 8);
                break;
            }
            case db::TParamKind::Float: {
                double val = p.Float();
                v.sqltype = SQL_DOUBLE | 1;
                v.sqllen = 8;
                v.sqlscale = 0;
                v.sqlsubtype = 0;
                std::memcpy(v.sqldata, &val, 8);
                break;
            }
        }
    }
}

// Called when a field filled by a cursor is finally asked for its content. While the result is
// open its own transaction is used; after Close, which clears tr, another one of the connection
// serves.
std::string TZQuery::Impl::ReadBlob(uint64_t packed, bool asStored) {
    ISC_QUAD id;
    std::memcpy(&id, &packed, sizeof id);
    if (tr && *tr) return ReadBlob(id, tr, asStored);
    // The result's transaction has ended; the value is committed, so any
    // transaction of the connection reads it.
    TZConnection::Impl& ci = Conn();
    ci.CheckOpen();
    bool shared = false;
    isc_tr_handle* trh = ci.ReadTransaction(shared);
    // Counted as a reader for the duration, like an open result. Both ways out take the count off
    // again before ReleaseRead, which ends the transaction only if nobody else reads in it.
    if (shared) ++ci.readUsers;
    try {
        std::string data = ReadBlob(id, trh, asStored);
        if (shared) --ci.readUsers;
        ci.ReleaseRead();
        return data;
    } catch (...) {
        if (shared) --ci.readUsers;
        ci.ReleaseRead();
        throw;
    }
}

std::string TZQuery::Impl::ReadBlob(const ISC_QUAD& idIn, isc_tr_handle* trh, bool asStored) {
    ISC_STATUS_ARRAY st;
    isc_blob_handle blob = 0;
    ISC_QUAD id = idIn;
    const auto bpbLength = static_cast<ISC_USHORT>(asStored ? sizeof kAsStoredBpb : 0);
    const auto* bpb = asStored ? reinterpret_cast<const ISC_UCHAR*>(kAsStoredBpb) : nullptr;
    if (isc_open_blob2(st, &Conn().db, trh, &blob, &id, bpbLength, bpb)) RaiseStatus(st);
    std::string data;
    // The client library tells the end of a BLOB by throwing an exception and
    // catching it again inside itself, which costs more than the rest of a
    // small text's reading. Read as stored, nothing converts the bytes, so
    // the length the engine keeps is what arrives: once it is all here, the
    // reading stops without asking for the end. Through a server the length
    // would be one more round trip, and the end comes with the last segment.
    const long long length = asStored && Conn().Embedded() ? BlobLength(blob) : -1;
    if (length > 0) data.reserve(static_cast<size_t>(length));
    char buf[kBlobChunk];
    while (length < 0 || data.size() < static_cast<size_t>(length)) {
        unsigned short got = 0;
        ISC_STATUS rc = isc_get_segment(st, &blob, &got, sizeof buf, buf);
        if (rc == 0 || rc == isc_segment) {
            data.append(buf, got);
            continue;
        }
        if (rc == isc_segstr_eof) break;
        ISC_STATUS_ARRAY st2;
        isc_close_blob(st2, &blob);
        RaiseStatus(st);
    }
    if (isc_close_blob(st, &blob)) RaiseStatus(st);
    return data;
}

void TZQuery::Impl::ReadRow(isc_tr_handle* trh, bool lazyBlobs) {
    for (int i = 0; i < out.count(); ++i) {
        const XSQLVAR& v = out.var(i);
        db::TField* f = fields.Items(i);
        if (*v.sqlind < 0) {
            f->SetNull();
            continue;
        }
        const char* data = v.sqldata;
        switch (v.sqltype & ~1) {
            case SQL_TEXT: {
                size_t n = static_cast<size_t>(v.sqllen);
                int bpc = BytesPerChar(v.sqlsubtype & 0xFF);
                if (bpc > 1) {
                    size_t chars = static_cast<size_t>(v.sqllen / bpc);
                    size_t have = Utf8Length(std::string_view(data, n));
                    while (have > chars && n > 0 && data[n - 1] == ' ') {
                        --n;
                        --have;
                    }
                }
                f->AssignText(data, n);
                break;
            }
            case SQL_VARYING: {
                unsigned short len;
                std::memcpy(&len, data, 2);
                f->AssignText(data + 2, len);
                break;
            }
            case SQL_SHORT: {
                int16_t x;
                std::memcpy(&x, data, 2);
                f->SetInt(x, v.sqlscale);
                break;
            }
            case SQL_LONG: {
                int32_t x;
                std::memcpy(&x, data, 4);
                f->SetInt(x, v.sqlscale);
                break;
            }
            case SQL_INT64: {
                int64_t x;
                std::memcpy(&x, data, 8);
                f->SetInt(x, v.sqlscale);
                break;
            }
            case SQL_FLOAT: {
                float x;
                std::memcpy(&x, data, 4);
                f->SetFloat(FloatToDouble(x));
                break;
            }
            case SQL_DOUBLE:
            case SQL_D_FLOAT: {
                double x;
                std::memcpy(&x, data, 8);
                f->SetFloat(x);
                break;
            }
            case SQL_TYPE_DATE: {
                ISC_DATE x;
                std::memcpy(&x, data, sizeof x);
                f->SetText(FormatDate(x));
                break;
            }
            case SQL_TYPE_TIME: {
                ISC_TIME x;
                std::memcpy(&x, data, sizeof x);
                f->SetText(FormatTime(x));
                break;
            }
            case SQL_TIMESTAMP: {
                ISC_TIMESTAMP x;
                std::memcpy(&x, data, sizeof x);
                f->SetText(FormatDate(x.timestamp_date) + " " + FormatTime(x.timestamp_time));
                break;
            }
            case SQL_BLOB: {
                if (rowBlobRead && rowBlobRead[i]) {
                    f->SetText(std::move(rowBlobs[i]));
                } else if (lazyBlobs) {
                    static_assert(sizeof(ISC_QUAD) == sizeof(uint64_t));
                    uint64_t packed;
                    std::memcpy(&packed, data, sizeof packed);
                    const bool asStored = outBlobAsStored[static_cast<size_t>(i)] != 0;
                    f->SetBlob(asStored ? static_cast<db::TBlobSource*>(&asStoredSource) : this, packed);
                } else {
                    ISC_QUAD id;
                    std::memcpy(&id, data, sizeof id);
                    f->SetText(ReadBlob(id, trh, outBlobAsStored[static_cast<size_t>(i)] != 0));
                }
                break;
            }
            case SQL_BOOLEAN: f->SetText(data[0] ? "1" : "0"); break;
            case SQL_NULL: f->SetNull(); break;
            default: f->SetNull();
        }
    }
}

namespace {

// The client library takes a lock of its own, shared by every thread, at
// each fetch and BLOB it is asked for. Two threads that read two databases
// of the embedded engine at once may pass each other on it; but once they
// begin to meet on it they keep meeting, at nearly every row, and spend a
// third more time handing it over than reading. A thread whose run of rows
// made it wait that way makes every reader take turns from then on, by whole
// runs of rows: they meet once a run (letting them read at once again soon
// meets again, and costs more).
std::mutex& FetchTurn() {
    static std::mutex turn;
    return turn;
}

std::atomic<bool> gTakeTurns{false};

// The waits of the calling thread so far, whatever it waited for: reading an
// embedded database in the system's cache, that is the client's lock above all.
long ThreadWaits() {
    rusage use{};
    return getrusage(RUSAGE_THREAD, &use) == 0 ? use.ru_nvcsw : 0;
}

constexpr long kWaitsOfAMeetingRun = 8;

constexpr size_t kAheadRows = 256;
constexpr size_t kAheadBytes = 256 * 1024;

}  // namespace

void TZQuery::Impl::ForgetAhead() {
    aheadRows = aheadNext = 0;
    aheadEnd = false;
    aheadError = nullptr;
}

void TZQuery::Impl::FetchAhead() {
    aheadRows = aheadNext = 0;
    if (aheadEnd || aheadError) return;
    const size_t rowBytes = outBuf.size() * sizeof(int64_t) + outInd.size() * sizeof(short);
    // A cursor that may be updated where it stands is fetched row by row.
    const size_t want = stmtType == isc_info_sql_stmt_select ? std::clamp<size_t>(kAheadBytes / rowBytes, 1, kAheadRows)
                                                             : 1;
    aheadBuf.resize(want * outBuf.size());
    aheadInd.resize(want * outInd.size());
    aheadBlobs.assign(want * static_cast<size_t>(out.count()), std::string());
    aheadBlobRead.resize(want * static_cast<size_t>(out.count()));
    // Through a server each row and BLOB may wait on the network: the turns
    // would hold the other readers through those waits, and the count of
    // waits says nothing of the lock. Its BLOBs are read when asked for.
    const bool embedded = Conn().Embedded();
    std::unique_lock<std::mutex> turn(FetchTurn(), std::defer_lock);
    if (embedded && gTakeTurns) turn.lock();
    struct TWaitsCheck {
        bool asked;
        long before;
        ~TWaitsCheck() {
            if (asked && ThreadWaits() - before >= kWaitsOfAMeetingRun) gTakeTurns = true;
        }
    };
    const bool asked = embedded && !turn.owns_lock();
    const TWaitsCheck check{asked, asked ? ThreadWaits() : 0};
    size_t textBytes = 0;
    while (aheadRows < want && textBytes < kAheadBytes) {
        ISC_STATUS_ARRAY st;
        const ISC_STATUS rc = isc_dsql_fetch(st, &stmt, kDialect, out.get());
        if (rc == 100) {
            aheadEnd = true;
            return;
        }
        if (rc) {
            // Raised once the rows before it have been read.
            try {
                RaiseStatus(st);
            } catch (...) {
                aheadError = std::current_exception();
            }
            return;
        }
        std::copy(outBuf.begin(), outBuf.end(), aheadBuf.begin() + static_cast<ptrdiff_t>(aheadRows * outBuf.size()));
        std::copy(outInd.begin(), outInd.end(), aheadInd.begin() + static_cast<ptrdiff_t>(aheadRows * outInd.size()));
        // Texts are read within the turn: a BLOB opened and closed makes the
        // client lock its map of handles against every other thread's fetch.
        for (int i = 0; i < out.count(); ++i) {
            const XSQLVAR& v = out.var(i);
            const size_t at = aheadRows * static_cast<size_t>(out.count()) + static_cast<size_t>(i);
            aheadBlobRead[at] = 0;
            // Binary ones (a BLR) are mostly asked only whether they are there.
            if (!embedded || (v.sqltype & ~1) != SQL_BLOB || v.sqlsubtype != isc_blob_text || *v.sqlind < 0) continue;
            try {
                ISC_QUAD id;
                std::memcpy(&id, v.sqldata, sizeof id);
                aheadBlobs[at] = ReadBlob(id, tr, outBlobAsStored[static_cast<size_t>(i)] != 0);
                aheadBlobRead[at] = 1;
                textBytes += aheadBlobs[at].size();
            } catch (const std::exception&) {
            }
        }
        ++aheadRows;
    }
}

bool TZQuery::Impl::Fetch() {
    if (aheadNext == aheadRows) FetchAhead();
    if (aheadNext == aheadRows) {
        eof = true;
        if (aheadError) std::rethrow_exception(std::exchange(aheadError, nullptr));
        return false;
    }
    const auto row = static_cast<ptrdiff_t>(aheadNext++);
    std::copy_n(aheadBuf.begin() + row * static_cast<ptrdiff_t>(outBuf.size()), outBuf.size(), outBuf.begin());
    std::copy_n(aheadInd.begin() + row * static_cast<ptrdiff_t>(outInd.size()), outInd.size(), outInd.begin());
    rowBlobs = aheadBlobs.data() + row * out.count();
    rowBlobRead = aheadBlobRead.data() + row * out.count();
    struct TRowDone {
        Impl& q;
        ~TRowDone() {
            q.rowBlobs = nullptr;
            q.rowBlobRead = nullptr;
        }
    } done{*this};
    ReadRow(tr, true);
    ++rowNo;
    eof = false;
    return true;
}

void TZQuery::Impl::ExecuteCursor() {
    ISC_STATUS_ARRAY st;
    BindParams(tr);
    if (isc_dsql_execute(st, tr, &stmt, kDialect, in.get())) RaiseStatus(st);
    cursorOpen = true;
    rowNo = 0;
    ForgetAhead();
    Fetch();
}

// Statements that are not plain SELECTs but return values (EXECUTE PROCEDURE,
// INSERT ... RETURNING) give one row, and may change data.
void TZQuery::Impl::FetchSingleton(isc_tr_handle* trh) {
    ISC_STATUS_ARRAY st;
    BindParams(trh);
    // A statement without output columns gets a null descriptor instead of an empty one.
    if (isc_dsql_execute2(st, trh, &stmt, kDialect, in.get(), out.count() ? out.get() : nullptr))
        RaiseStatus(st);
    if (out.count()) {
        ReadRow(trh, false);
        rowNo = 1;
        eof = false;
    } else {
        eof = true;
    }
}

// The kind of statement is known only after preparing, so this is done first in a reading
// transaction. A SELECT goes on in it; anything else releases it and runs again from the binding
// step in a write transaction.
void TZQuery::Impl::Open() {
    if (active) Close();
    TZConnection::Impl& ci = Conn();
    bool shared = false;
    isc_tr_handle* trh = ci.ReadTransaction(shared);
    try {
        EnsurePrepared(trh);
        if (stmtType == isc_info_sql_stmt_select || stmtType == isc_info_sql_stmt_select_for_upd) {
            tr = trh;
            usesReadTr = shared;
            ExecuteCursor();
            // Counted only once the first row has been read. The handler below can therefore
            // release the transaction without correcting the count.
            if (shared) ++ci.readUsers;
            active = true;
            return;
        }
    } catch (...) {
        if (cursorOpen) {
            ISC_STATUS_ARRAY st;
            isc_dsql_free_statement(st, &stmt, DSQL_close);
            cursorOpen = false;
        }
        tr = nullptr;
        ci.ReleaseRead();
        throw;
    }
    // The transaction served only to prepare. The prepared statement outlives it and can be
    // executed in the one started next.
    ci.ReleaseRead();
    if (self->Connection()->AutoCommit) {
        isc_tr_handle own = 0;
        ci.Start(own, true);
        try {
            FetchSingleton(&own);
            ci.End(own, true);
        } catch (...) {
            ci.EndQuietly(own, false);
            throw;
        }
    } else {
        // The pending transaction starts with the first statement that needs it and lasts until
        // Commit, Rollback or Disconnect.
        if (!ci.userTr) ci.Start(ci.userTr, true);
        FetchSingleton(&ci.userTr);
    }
    // The row is complete, BLOBs included, so the result does not depend on a transaction staying
    // open.
    tr = nullptr;
    active = true;
}

void TZQuery::Impl::Close() {
    if (cursorOpen) {
        ISC_STATUS_ARRAY st;
        // The cursor may already be gone with its transaction; nothing to report.
        isc_dsql_free_statement(st, &stmt, DSQL_close);
        cursorOpen = false;
    }
    TZConnection* c = conn.get();
    if (active && usesReadTr && c) {
        TZConnection::Impl& ci = *c->impl();
        if (ci.readUsers > 0) --ci.readUsers;
        ci.ReleaseRead();
    }
    usesReadTr = false;
    tr = nullptr;
    active = false;
    eof = true;
    rowNo = 0;
    ForgetAhead();
    // A closed query may be kept for long (a reader's shared query): it
    // holds no run of rows.
    std::vector<int64_t>().swap(aheadBuf);
    std::vector<short>().swap(aheadInd);
    std::vector<std::string>().swap(aheadBlobs);
    std::vector<char>().swap(aheadBlobRead);
}

// The reply holds entries nested after a three-byte header, each a code, a two-byte length and a
// value. Three updated rows with a four-byte value take 7 bytes. Inserts, updates and deletes are
// added up, rows merely read are skipped, and a failed request gives -1.
int TZQuery::Impl::ReadRowsAffected() {
    ISC_STATUS_ARRAY st;
    char item = isc_info_sql_records;
    char res[64];
    if (isc_dsql_sql_info(st, &stmt, 1, &item, sizeof res, res) || res[0] != isc_info_sql_records) return -1;
    int total = 0;
    const char* p = res + 3;
    const char* end = res + sizeof res;
    while (p < end && *p != isc_info_end) {
        char code = *p;
        short len = static_cast<short>(isc_vax_integer(p + 1, 2));
        int val = isc_vax_integer(p + 3, len);
        if (code == isc_info_req_insert_count || code == isc_info_req_update_count ||
            code == isc_info_req_delete_count)
            total += val;
        p += 3 + len;
    }
    return total;
}

void TZQuery::Impl::ExecSQL() {
    if (active) Close();
    TZConnection::Impl& ci = Conn();
    const bool autoCommit = self->Connection()->AutoCommit;
    isc_tr_handle own = 0;
    isc_tr_handle* trh;
    if (autoCommit) {
        ci.Start(own, true);
        trh = &own;
    } else {
        if (!ci.userTr) ci.Start(ci.userTr, true);
        trh = &ci.userTr;
    }
    try {
        EnsurePrepared(trh);
        // Queries with an open result are passed over, since dropping their statement would take
        // the cursor away from under the caller.
        if (stmtType == isc_info_sql_stmt_ddl) {
            // A prepared statement holds its tables in use, and DDL on them
            // would then fail; idle statements are prepared again on demand.
            for (TZQuery::Impl* q : ci.queries)
                if (q != this && !q->active) q->Unprepare();
        }
        BindParams(trh);
        ISC_STATUS_ARRAY st;
        rowsAffected = -1;
        // A procedure that returns values must be given somewhere to put them. The row lands in
        // the output buffer but is not turned into fields; Open does that.
        if (stmtType == isc_info_sql_stmt_exec_procedure && out.count()) {
            if (isc_dsql_execute2(st, trh, &stmt, kDialect, in.get(), out.get())) RaiseStatus(st);
        } else {
            if (isc_dsql_execute(st, trh, &stmt, kDialect, in.get())) RaiseStatus(st);
            // Executing a SELECT leaves a cursor open at the server. It is closed here because
            // nobody will read it and the next execution would fail on it.
            if (stmtType == isc_info_sql_stmt_select || stmtType == isc_info_sql_stmt_select_for_upd)
                isc_dsql_free_statement(st, &stmt, DSQL_close);
        }
        if (stmtType == isc_info_sql_stmt_insert || stmtType == isc_info_sql_stmt_update ||
            stmtType == isc_info_sql_stmt_delete || stmtType == isc_info_sql_stmt_exec_procedure)
            rowsAffected = ReadRowsAffected();
        // A COMMIT or ROLLBACK statement has ended the transaction itself.
        if (autoCommit && own) ci.End(own, true);
    } catch (...) {
        // With AutoCommit off the pending transaction stays open after an error, and the caller
        // decides between Commit and Rollback.
        if (autoCommit) ci.EndQuietly(own, false);
        throw;
    }
}

void TZConnection::Impl::ReadInfo() {
    // Starts from the defaults, so an item that the server does not answer keeps its default and
    // not a value from an earlier connection.
    info = TZDatabaseInfo();
    const char items[] = {isc_info_ods_version,     isc_info_ods_minor_version, isc_info_page_size,
                          isc_info_db_sql_dialect,  isc_info_forced_writes,     isc_info_sweep_interval,
                          isc_info_db_read_only,    isc_info_num_buffers,       isc_info_implementation,
                          isc_info_firebird_version, isc_info_version,          isc_info_end};
    char res[1024];
    ISC_STATUS_ARRAY st;
    if (isc_database_info(st, &db, sizeof items, items, sizeof res, res)) RaiseStatus(st);
    std::string fbVersion, fbImplementation, iscVersion;
    // Version items: a count, then that many length-prefixed strings.
    auto strings = [](const char* d, short len, std::string& first, std::string* second) {
        if (len < 2) return;
        // Counts and lengths are read as unsigned, otherwise a string over 127 bytes would get a
        // negative length. A length reaching past the entry is cut to what is there.
        int count = static_cast<unsigned char>(d[0]);
        const char* p = d + 1;
        const char* end = d + len;
        for (int k = 0; k < count && p < end; ++k) {
            int l = static_cast<unsigned char>(*p++);
            l = std::min<int>(l, static_cast<int>(end - p));
            if (k == 0) first.assign(p, static_cast<size_t>(l));
            else if (k == 1 && second) second->assign(p, static_cast<size_t>(l));
            p += l;
        }
    };
    const char* p = res;
    const char* end = res + sizeof res;
    // Each entry has a three-byte header before its data. The walk ends at the end mark, at the
    // truncation mark, or when no whole header fits any more.
    while (p + 3 <= end && *p != isc_info_end && *p != isc_info_truncated) {
        char item = *p;
        short len = static_cast<short>(isc_vax_integer(p + 1, 2));
        const char* d = p + 3;
        if (d + len > end) break;
        auto num = [&] { return static_cast<int>(isc_vax_integer(d, len)); };
        switch (item) {
            case isc_info_ods_version: info.ODSMajor = num(); break;
            case isc_info_ods_minor_version: info.ODSMinor = num(); break;
            case isc_info_page_size: info.PageSize = num(); break;
            case isc_info_db_sql_dialect: info.SQLDialect = num(); break;
            case isc_info_forced_writes: info.ForcedWrites = num(); break;
            case isc_info_sweep_interval: info.SweepInterval = num(); break;
            case isc_info_db_read_only: info.ReadOnly = num(); break;
            case isc_info_num_buffers: info.NumBuffers = num(); break;
            case isc_info_implementation:
                // The data is a count followed by number and class, so both can only be read from
                // the third byte on.
                if (len >= 3) {
                    info.ImplementationNo = static_cast<unsigned char>(d[1]);
                    info.ImplementationClass = static_cast<unsigned char>(d[2]);
                }
                break;
            case isc_info_firebird_version: strings(d, len, fbVersion, &fbImplementation); break;
            case isc_info_version: strings(d, len, iscVersion, nullptr); break;
            default: break;
        }
        p = d + len;
    }
    // The general version string serves only when the Firebird one is absent or empty.
    info.ServerVersion = fbVersion.empty() ? iscVersion : fbVersion;
    info.ServerImplementation = fbImplementation;
}

// ---------------------------------------------------------------------------

TZConnection::TZConnection(rtl::TComponent* owner) : rtl::TComponent(owner), fImpl(std::make_unique<Impl>(this)) {}

TZConnection::~TZConnection() {
    Disconnect();
    // The queries learn through their references that this connection is gone.
}

// Does nothing if already connected. The parameter block starts with a version byte, followed by
// entries of tag, one-byte length and value; the entry on the first line has length 0, as its
// presence is the whole message.
void TZConnection::Connect() {
    if (fImpl->db) return;
    // Names, paths and passwords are UTF-8 here; without the flag the client
    // reads them in the system's character set and refuses any non-ASCII one.
    std::vector<char> dpb{isc_dpb_version1, isc_dpb_utf8_filename, 0};
    auto add = [&](char tag, const std::string& v) {
        dpb.push_back(tag);
        // The length has to fit in one byte, so a longer value is cut at 255 bytes.
        dpb.push_back(static_cast<char>(std::min<size_t>(v.size(), 255)));
        dpb.insert(dpb.end(), v.begin(), v.begin() + static_cast<long>(std::min<size_t>(v.size(), 255)));
    };
    if (!User.empty()) add(isc_dpb_user_name, User);
    if (!Password.empty()) add(isc_dpb_password, Password);
    add(isc_dpb_lc_ctype, ClientCodepage.empty() ? std::string("UTF8") : ClientCodepage);
    // Engines before 3.0 know no such item and pass over it.
    if (CachePages > 0 && fImpl->Embedded()) add(isc_dpb_config, "DefaultDbCachePages=" + std::to_string(CachePages));
    dpb.push_back(isc_dpb_sql_dialect);
    dpb.push_back(4);
    // The number 3 in four bytes, lowest first.
    const char dialect[4] = {3, 0, 0, 0};
    dpb.insert(dpb.end(), dialect, dialect + 4);

    std::string target = fImpl->ConnectString();
    ISC_STATUS_ARRAY st;
    // A local handle is used, so a failed attach leaves the connection in its disconnected state.
    isc_db_handle h = 0;
    if (isc_attach_database(st, 0, target.c_str(), &h, static_cast<short>(dpb.size()), dpb.data()))
        RaiseStatus(st);
    fImpl->db = h;
    try {
        fImpl->ReadInfo();
    } catch (...) {
        // Connecting succeeds as a whole or not at all. The exception already holds its details,
        // so the status vector can be reused.
        isc_detach_database(st, &fImpl->db);
        fImpl->db = 0;
        throw;
    }
    if (fImpl->hold) fImpl->StartHeld();
}

// The order matters: cursors and statements live in the transactions and the attachment, and the
// server refuses to detach while transactions are running. The queries stay registered and can be
// opened again after the next Connect.
void TZConnection::Disconnect() {
    Impl& ci = *fImpl;
    if (!ci.db) return;
    for (TZQuery::Impl* q : ci.queries) {
        q->Close();
        q->Unprepare();
    }
    ci.readUsers = 0;
    ci.EndQuietly(ci.readTr, true);
    // Changes never committed with AutoCommit off are discarded, as a server
    // does for a connection that goes away.
    ci.EndQuietly(ci.userTr, false);
    ci.EndQuietly(ci.heldTr, true);
    ISC_STATUS_ARRAY st;
    isc_detach_database(st, &ci.db);
    ci.db = 0;
    ci.info = TZDatabaseInfo();
}

bool TZConnection::Connected() const { return fImpl->db != 0; }

// Filled once by Connect and reset by Disconnect, so values changed at the server in between do
// not show.
const TZDatabaseInfo& TZConnection::DatabaseInfo() const { return fImpl->info; }

std::uint64_t TZConnection::PagesAllocated() const {
    const char items[] = {isc_info_allocation, isc_info_end};
    char res[32];
    ISC_STATUS_ARRAY st;
    if (isc_database_info(st, &fImpl->db, sizeof items, items, sizeof res, res)) RaiseStatus(st);
    if (res[0] != isc_info_allocation) throw db::EDatabaseError("the server did not tell the pages of the database");
    const short len = static_cast<short>(isc_vax_integer(res + 1, 2));
    if (len <= 0 || len > 8 || 3 + len > static_cast<int>(sizeof res))
        throw db::EDatabaseError("the server did not tell the pages of the database");
    return static_cast<std::uint64_t>(isc_portable_integer(reinterpret_cast<const ISC_UCHAR*>(res + 3), len));
}

// Without a pending transaction this does nothing. If the commit fails, the changes are rolled
// back and the error is raised.
void TZConnection::Commit() {
    Impl& ci = *fImpl;
    if (!ci.userTr) return;
    // Cursors reading in this transaction end with it, so their results are closed first. Results
    // in the shared transaction and singleton rows stay open.
    for (TZQuery::Impl* q : ci.queries)
        if (q->active && q->tr == &ci.userTr) q->Close();
    ci.End(ci.userTr, true);
}

void TZConnection::Rollback() {
    Impl& ci = *fImpl;
    if (!ci.userTr) return;
    for (TZQuery::Impl* q : ci.queries)
        if (q->active && q->tr == &ci.userTr) q->Close();
    ci.End(ci.userTr, false);
}

// With AutoCommit off this turns true at the first statement run in a write transaction, not when
// AutoCommit is switched off.
bool TZConnection::InTransaction() const { return fImpl->userTr != 0; }

// May be called before Connect; the wish is then only recorded, because StartHeld does nothing
// without an attachment.
void TZConnection::SetHoldSnapshot(bool on) {
    fImpl->hold = on;
    if (on)
        fImpl->StartHeld();
    else
        fImpl->EndQuietly(fImpl->heldTr, true);
}

void TZConnection::CreateDatabase(const std::string& path, const std::string& user, const std::string& password,
                                  int pageSize, const std::string& charset) {
    // Apostrophes are doubled, so "it's.fdb" becomes 'it''s.fdb' and the literal ends where it
    // should. The character set below is an SQL name and goes in without quotes.
    auto quote = [](const std::string& s) {
        std::string q = "'";
        for (char c : s) {
            q += c;
            if (c == '\'') q += '\'';
        }
        return q + "'";
    };
    std::string sql = "CREATE DATABASE " + quote(path);
    if (!user.empty()) sql += " USER " + quote(user);
    if (!password.empty()) sql += " PASSWORD " + quote(password);
    if (pageSize > 0) sql += " PAGE_SIZE " + std::to_string(pageSize);
    if (!charset.empty()) sql += " DEFAULT CHARACTER SET " + charset;
    ISC_STATUS_ARRAY st;
    isc_db_handle h = 0;
    isc_tr_handle tr = 0;
    // This one statement runs with both handles empty, and the client returns an attachment to the
    // new database in h. It is given up at once: this object's own connection is neither used nor
    // changed, and Connect opens the new file.
    if (isc_dsql_execute_immediate(st, &h, &tr, 0, sql.c_str(), kDialect, nullptr)) RaiseStatus(st);
    if (isc_detach_database(st, &h)) RaiseStatus(st);
}

// ---------------------------------------------------------------------------

TZQuery::TZQuery(rtl::TComponent* owner) : rtl::TComponent(owner), fImpl(std::make_unique<Impl>(this)) {}

// The connection keeps a plain pointer to the query's inner object; leaving it here takes that
// pointer off the list before the object goes.
TZQuery::~TZQuery() { SetConnection(nullptr); }

void TZQuery::SetConnection(TZConnection* c) {
    TZConnection* old = fImpl->conn.get();
    if (old == c) return;
    if (old) {
        // Done while conn still names the old connection, because Close settles the reader count
        // there and the statement belongs to its attachment.
        fImpl->Close();
        fImpl->Unprepare();
        auto& list = old->impl()->queries;
        list.erase(std::remove(list.begin(), list.end(), fImpl.get()), list.end());
    }
    fImpl->conn = c;
    if (c) c->impl()->queries.push_back(fImpl.get());
}

TZConnection* TZQuery::Connection() const { return fImpl->conn.get(); }

// Editing the lines does not close an open result. The change is noticed at the next use of the
// parameters, Prepare, Open or ExecSQL.
std::vector<std::string>& TZQuery::SQL() { return fImpl->sql; }

void TZQuery::SetSQLText(const std::string& text) {
    // A text that ends with a line break is sent with it: the server keeps
    // the source of a view as sent.
    std::vector<std::string> lines = rtl::SplitLines(text, true);
    // Setting the same text again keeps the open result and the prepared statement.
    if (lines == fImpl->sql) return;
    fImpl->Close();
    fImpl->sql = std::move(lines);
}

// Gives the text with its parameter names, joined in the same way as for the server.
std::string TZQuery::SQLText() const {
    std::string text;
    for (size_t i = 0; i < fImpl->sql.size(); ++i) {
        if (i) text += "\r\n";
        text += fImpl->sql[i];
    }
    return text;
}

// Parsing first means that the parameters can be set right after the text, without a prepare and
// even without a connection.
db::TParams& TZQuery::Params() {
    fImpl->SyncParams();
    return fImpl->params;
}

db::TParam* TZQuery::ParamByName(const std::string& name) { return Params().ParamByName(name); }

void TZQuery::Prepare() {
    fImpl->SyncParams();
    // Preparing a new text would reuse the statement whose cursor is still open. With an unchanged
    // text the result stays open and nothing is sent.
    if (fImpl->active && fImpl->preparedText != fImpl->execText) fImpl->Close();
    TZConnection::Impl& ci = fImpl->Conn();
    bool shared = false;
    isc_tr_handle* trh = ci.ReadTransaction(shared);
    try {
        fImpl->EnsurePrepared(trh);
    } catch (...) {
        ci.ReleaseRead();
        throw;
    }
    ci.ReleaseRead();
}

void TZQuery::Open() { fImpl->Open(); }

void TZQuery::Close() { fImpl->Close(); }

void TZQuery::ExecSQL() { fImpl->ExecSQL(); }

bool TZQuery::Active() const { return fImpl->active; }

bool TZQuery::Eof() const { return fImpl->eof; }

void TZQuery::First() {
    Impl& q = *fImpl;
    if (!q.active) throw db::EDatabaseError("Cannot perform this operation on a closed dataset");
    // Nothing to do for an empty result or while still on the first row; this saves running the
    // query again.
    if (q.rowNo == 0 || (q.rowNo == 1 && !q.eof)) return;
    if (!q.cursorOpen) {  // a singleton result has only its one row
        q.eof = false;
        return;
    }
    q.Conn();
    ISC_STATUS_ARRAY st;
    isc_dsql_free_statement(st, &q.stmt, DSQL_close);
    q.cursorOpen = false;
    // The cursor only moves forward, so going back means executing again. The current parameter
    // values are bound, and the rows may differ from those read before.
    q.ExecuteCursor();
}

// Fetches every remaining row to get there. Eof is then true, while the fields still show the last
// row.
void TZQuery::Last() {
    Impl& q = *fImpl;
    if (!q.active) throw db::EDatabaseError("Cannot perform this operation on a closed dataset");
    if (!q.cursorOpen) {
        q.eof = true;
        return;
    }
    q.Conn();
    while (!q.eof) q.Fetch();
}

void TZQuery::Next() {
    Impl& q = *fImpl;
    if (!q.active) throw db::EDatabaseError("Cannot perform this operation on a closed dataset");
    if (q.eof) return;
    if (!q.cursorOpen) {
        // The single row counts as passed; its values stay in the fields, and First makes it
        // current again.
        q.eof = true;
        return;
    }
    q.Conn();
    q.Fetch();
}

// The list is built when the statement is prepared, so names and kinds are there after Prepare,
// before any row is read.
db::TFields& TZQuery::Fields() { return fImpl->fields; }

db::TField* TZQuery::FieldByName(const std::string& name) { return fImpl->fields.FieldByName(name); }

// Set by ExecSQL alone. An INSERT with RETURNING run through Open leaves the earlier count in
// place.
int TZQuery::RowsAffected() const { return fImpl->rowsAffected; }

void Execute(TZConnection& c, const std::string& sql) {
    TZQuery q;
    q.SetConnection(&c);
    q.ParamCheck = false;
    q.SetSQLText(sql);
    q.ExecSQL();
}

bool GivesRow(TZConnection& c, const std::string& select, const std::string* value) {
    TZQuery q;
    q.SetConnection(&c);
    q.ParamCheck = value != nullptr;
    q.SetSQLText(select);
    if (value) q.ParamByName("VALUE")->SetAsString(*value);
    q.Open();
    const bool row = !q.Eof();
    q.Close();
    return row;
}

}  // namespace zeos
