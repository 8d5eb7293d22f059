// The account and print documents: reading the counters, the oldest print, the account write and
// the atomic commit, over the document database's REST interface.
#include "cloud/Config.h"
#include "cloud/Http.h"
#include "cloud/Nuvem.h"

#include <QJsonDocument>
#include <QRegularExpression>
#include <algorithm>
#include <cstdio>

namespace {
using namespace std::chrono;

QString bearer(const QString& token) { return QStringLiteral("Bearer ") + token; }

QString compacto(const QJsonObject& o) { return QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact)); }

// A reply that is not an object reads as an empty one.
QJsonObject objeto(const QString& texto)
{
    const std::optional<QJsonValue> v = Json::ler(texto);
    return v && v->isObject() ? v->toObject() : QJsonObject();
}

// ASCII digits only, unlike QChar::isDigit, which takes those of other scripts. An empty text
// passes.
bool soDigitos(QStringView s)
{
    return std::all_of(s.begin(), s.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
}

// Digits only, at most nine of them (an int holds them all); nothing otherwise.
std::optional<int> numero(QStringView s)
{
    // Nine digits reach 999999999, below the int limit of 2147483647. An empty text gives 0.
    if (s.size() > 9 || !soDigitos(s))
        return std::nullopt;
    int n = 0;
    for (const QChar c : s)
        n = n * 10 + (c.unicode() - u'0');
    return n;
}

// "yyyy-MM-ddTHH:mm:ss", UTC, nothing else.
std::optional<Nuvem::Instante> segundos(const QString& s)
{
    static const QRegularExpression forma(
        QStringLiteral("^([0-9]{4})-([0-9]{2})-([0-9]{2})T([0-9]{2}):([0-9]{2}):([0-9]{2})$"));
    const QRegularExpressionMatch m = forma.match(s);
    if (!m.hasMatch())
        return std::nullopt;
    // The dereference holds because each group of the pattern is two or four ASCII digits, which
    // numero() always accepts.
    auto parte = [&](int i) { return *numero(m.capturedView(i)); };
    const year_month_day d{year(parte(1)), month(unsigned(parte(2))), day(unsigned(parte(3)))};
    // ok() refuses days the calendar lacks, such as 2023-02-29. A leap second written as 60 is
    // refused too.
    if (!d.ok() || parte(4) > 23 || parte(5) > 59 || parte(6) > 59)
        return std::nullopt;
    return Nuvem::Instante(sys_days(d)) + hours(parte(4)) + minutes(parte(5)) + seconds(parte(6));
}

// The fraction after the point, truncated to whole microseconds.
microseconds fracao(const QString& digitos)
{
    // Any number of digits: only the first six are looked at.
    if (soDigitos(digitos))
        return microseconds(*numero(digitos.left(6).leftJustified(6, u'0')));
    // Not plain digits: read as a number of seconds the way a float parser would, or nothing.
    bool ok = false;
    // The text goes after "0.", so "5e-1" is read as 0.05 and becomes 50000 microseconds.
    const double s = (QStringLiteral("0.") + digitos).toDouble(&ok);
    // The upper bound keeps the product below 1e15, well inside a qint64.
    if (!ok || !(s >= 0 && s < 1e9))
        return microseconds(0);
    return microseconds(qint64(s * 1e6));
}
} // namespace

namespace Nuvem {
namespace {
// The resource name used inside write bodies: it starts at "projects/" and has no host, unlike the
// address enderecoConta() builds for a GET.
QString nomeDocumento(const QString& colecao, const QString& id)
{
    return QStringLiteral("projects/") + Config::embutidos().projeto + QStringLiteral("/databases/(default)/documents/")
           + colecao + u'/' + id;
}
} // namespace

// The REST interface sends 64-bit integers as strings, as in {"integerValue": "12"}. A field that
// is missing, of another type, malformed or too large for a qint64 reads as 0, so callers cannot
// tell these from a stored zero.
qint64 inteiro(const QJsonObject& campos, const QString& nome)
{
    const QJsonValue v = campos.value(nome).toObject().value(QLatin1String("integerValue"));
    if (!v.isString())
        return 0;
    const QString t = v.toString();
    // Checked first because toLongLong alone would also accept spaces around the number.
    static const QRegularExpression forma(QStringLiteral("^[+-]?[0-9]+$"));
    if (!forma.match(t).hasMatch())
        return 0;
    bool ok = false;
    const qint64 n = t.toLongLong(&ok);
    return ok ? n : 0;
}

// Reads a timestamp field, or gives nothing when it is missing or its date part is malformed.
// Callers choose what that means: maisAntiga() puts such a print first, escritaConta() starts the
// day's count from zero.
std::optional<Instante> quando(const QJsonObject& campos, const QString& nome)
{
    const QJsonValue v = campos.value(nome).toObject().value(QLatin1String("timestampValue"));
    if (!v.isString())
        return std::nullopt;
    QString t = v.toString();
    if (t.endsWith(u'Z'))
        t.chop(1);
    QStringList pedacos;
    const qsizetype ponto = t.indexOf(u'.');
    // "2024-05-09T10:00:00.5" splits into the seconds and "5", which fracao() pads to 500000
    // microseconds. Empty pieces are dropped, so a point with nothing after it still reads as
    // whole seconds.
    for (const QString& p : ponto < 0 ? QStringList{t} : QStringList{t.left(ponto), t.mid(ponto + 1)})
        if (!p.isEmpty())
            pedacos.append(p);
    if (pedacos.isEmpty())
        return std::nullopt;
    std::optional<Instante> r = segundos(pedacos[0]);
    if (r && pedacos.size() == 2)
        *r += fracao(pedacos[1]);
    return r;
}

// Writes an instant as a timestamp field with three decimals. Finer digits are cut, not rounded:
// .123999 becomes .123, so a value read by quando() may come back slightly earlier.
QJsonObject data(Instante t)
{
    // floor, unlike a plain cast, goes to the earlier day for instants before 1970 too, so the
    // time of day left over is never negative.
    const sys_days dia = floor<days>(t);
    const year_month_day d(dia);
    const hh_mm_ss<milliseconds> h(floor<milliseconds>(t - dia));
    char texto[40];
    std::snprintf(texto, sizeof texto, "%04d-%02u-%02uT%02d:%02d:%02d.%03dZ", int(d.year()), unsigned(d.month()),
                  unsigned(d.day()), int(h.hours().count()), int(h.minutes().count()), int(h.seconds().count()),
                  int(h.subseconds().count()));
    return {{QStringLiteral("timestampValue"), QString::fromLatin1(texto)}};
}

sys_days utc(Instante t) { return floor<days>(t); }

Instante agora(const Sessao& sessao) { return floor<microseconds>(sessao.relogio()); }

// Builds the account write from the counters as last read. With total 12 and hoje 3 from the same
// day, a new print gives 13 and 4; with a deletion in the same write, 12 and 4. Deleting never
// lowers hoje.
QJsonObject escritaConta(const Sessao& sessao, const Conta& conta, const std::optional<QString>& novo,
                         const std::optional<QString>& apagado, Instante agora)
{
    const qint64 total = conta.total + (novo ? 1 : 0) - (apagado ? 1 : 0);
    // The stored count holds only if its stamp falls on the same UTC day as agora; otherwise, or
    // with no stamp, the day starts again at 0.
    const qint64 base = conta.dia && utc(*conta.dia) == utc(agora) ? conta.hoje : 0;
    const qint64 hoje = base + (novo ? 1 : 0);
    // A visitor's address is written as null even if the session has one.
    const bool semEmail = sessao.visitante || !sessao.email;
    // The update carries no field mask, so it replaces the whole document: a field left out here
    // would be erased from the account.
    const QJsonObject campos{
        {QStringLiteral("total"), QJsonObject{{QStringLiteral("integerValue"), QString::number(total)}}},
        {QStringLiteral("hoje"), QJsonObject{{QStringLiteral("integerValue"), QString::number(hoje)}}},
        {QStringLiteral("novo"), QJsonObject{{QStringLiteral("stringValue"), novo.value_or(QString())}}},
        {QStringLiteral("apagado"), QJsonObject{{QStringLiteral("stringValue"), apagado.value_or(QString())}}},
        {QStringLiteral("visitante"), QJsonObject{{QStringLiteral("booleanValue"), sessao.visitante}}},
        {QStringLiteral("email"), semEmail ? QJsonObject{{QStringLiteral("nullValue"), QJsonValue::Null}}
                                           : QJsonObject{{QStringLiteral("stringValue"), *sessao.email}}},
    };
    // dia is stamped by the server in the same write, not taken from the local clock. The next
    // call compares that stamp with its own day.
    return {
        {QStringLiteral("update"),
         QJsonObject{{QStringLiteral("name"), nomeDocumento(QStringLiteral("qz_contas"), sessao.uid)},
                     {QStringLiteral("fields"), campos}}},
        {QStringLiteral("updateTransforms"),
         QJsonArray{QJsonObject{{QStringLiteral("fieldPath"), QStringLiteral("dia")},
                                {QStringLiteral("setToServerValue"), QStringLiteral("REQUEST_TIME")}}}},
    };
}

namespace {
QString enderecoConta(const Sessao& sessao) { return Config::firestore() + QStringLiteral("/qz_contas/") + sessao.uid; }

// A 404 means the account has no document yet and counts as zero prints. Any other status but 200
// throws, so a failed read is never taken for an empty account.
Conta contaDe(const Http::Resposta& r)
{
    if (r.status == 404)
        return Conta{};
    if (r.status != 200)
        throw falha(r.status, r.texto);
    const QJsonObject campos = objeto(r.texto).value(QLatin1String("fields")).toObject();
    return Conta{inteiro(campos, QStringLiteral("total")), inteiro(campos, QStringLiteral("hoje")),
                 quando(campos, QStringLiteral("dia"))};
}
} // namespace

// The credential is held by reference while the request is pending, so it must outlive the task.
QCoro::Task<Conta> lerConta(Credencial& c)
{
    co_return contaDe(co_await pedirComo(c, QStringLiteral("Bearer "), QStringLiteral("GET"), enderecoConta(c.sessao)));
}

// Sends the given token directly, without a Credencial. The token comes by value so that the
// coroutine keeps its own copy while suspended.
QCoro::Task<Conta> lerConta(Sessao& sessao, QString token)
{
    co_return contaDe(co_await Http::pedir(QStringLiteral("GET"), enderecoConta(sessao), std::nullopt, std::nullopt, {},
                                           bearer(token)));
}

QCoro::Task<std::optional<Antiga>> maisAntiga(Credencial& c)
{
    const Sessao& sessao = c.sessao;
    const QJsonObject filtro{
        {QStringLiteral("field"), QJsonObject{{QStringLiteral("fieldPath"), QStringLiteral("dono")}}},
        {QStringLiteral("op"), QStringLiteral("EQUAL")},
        {QStringLiteral("value"), QJsonObject{{QStringLiteral("stringValue"), sessao.uid}}},
    };
    // No order or limit is requested: ordering by criado on the server would leave out prints that
    // lack the field. All of the owner's prints are therefore fetched, and the reply grows with
    // their number.
    const QJsonObject consulta{
        {QStringLiteral("structuredQuery"),
         QJsonObject{{QStringLiteral("from"), QJsonArray{QJsonObject{{QStringLiteral("collectionId"), QStringLiteral("qz_prints")}}}},
                     {QStringLiteral("where"), QJsonObject{{QStringLiteral("fieldFilter"), filtro}}}}},
    };
    const Http::Resposta r = co_await pedirComo(c, QStringLiteral("Bearer "), QStringLiteral("POST"),
                                                Config::firestore() + QStringLiteral(":runQuery"),
                                                compacto(consulta).toUtf8(), QStringLiteral("application/json"));
    if (r.status != 200)
        throw falha(r.status, r.texto);

    struct Linha {
        Antiga antiga;
        Instante criado;
    };
    std::vector<Linha> linhas;
    // A body that is not a JSON array counts as an empty list and ends as "no prints", not as an
    // error.
    const std::optional<QJsonValue> lido = Json::ler(r.texto);
    const QJsonArray lista = lido && lido->isArray() ? lido->toArray() : QJsonArray();
    for (const QJsonValue e : lista) {
        const QJsonValue doc = e.toObject().value(QLatin1String("document"));
        if (!doc.isObject())
            continue; // e.g. the element that only carries a read time
        const QJsonValue nome = doc.toObject().value(QLatin1String("name"));
        // The document's id is the last segment of its name: ".../documents/qz_prints/abc" gives
        // "abc".
        const QStringList pedacos = nome.toString().split(u'/', Qt::SkipEmptyParts);
        if (!nome.isString() || pedacos.isEmpty())
            continue;
        const QJsonObject campos = doc.toObject().value(QLatin1String("fields")).toObject();
        // A missing flag, or one of another type, counts as false.
        const QJsonValue vis = campos.value(QLatin1String("visitante")).toObject().value(QLatin1String("booleanValue"));
        // Undated prints count as the oldest.
        const Instante criado = quando(campos, QStringLiteral("criado")).value_or(Instante::min());
        linhas.push_back({Antiga{pedacos.last(), vis.isBool() && vis.toBool(), campos}, criado});
    }
    // Stable, so prints with equal dates, including several undated ones, keep the order of the
    // reply.
    std::stable_sort(linhas.begin(), linhas.end(), [](const Linha& a, const Linha& b) { return a.criado < b.criado; });
    if (linhas.empty())
        co_return std::nullopt;
    co_return linhas.front().antiga;
}

// Sends all the writes in one request, which the database applies together or not at all; counters
// and prints that must agree belong in the same list. Any status but 200 throws.
QCoro::Task<> commit(Credencial& c, QJsonArray escritas)
{
    const QJsonObject corpo{{QStringLiteral("writes"), escritas}};
    const Http::Resposta r = co_await pedirComo(c, QStringLiteral("Bearer "), QStringLiteral("POST"),
                                                Config::firestore() + QStringLiteral(":commit"),
                                                compacto(corpo).toUtf8(), QStringLiteral("application/json"));
    if (r.status != 200)
        throw falha(r.status, r.texto);
}

// Carries no precondition, so deleting a print that is already gone does not make the commit fail.
QJsonObject escritaApagar(const QString& id)
{
    return {{QStringLiteral("delete"), nomeDocumento(QStringLiteral("qz_prints"), id)}};
}

QJsonObject escritaPrint(const QString& id, const QJsonObject& campos, bool criar)
{
    QJsonObject w{
        {QStringLiteral("update"),
         QJsonObject{{QStringLiteral("name"), nomeDocumento(QStringLiteral("qz_prints"), id)},
                     {QStringLiteral("fields"), campos}}},
        {QStringLiteral("currentDocument"), QJsonObject{{QStringLiteral("exists"), false}}},
    };
    // The server fills criado with its own request time, the value maisAntiga() sorts by. Without
    // this the field is written only if campos holds it.
    if (criar)
        w.insert(QStringLiteral("updateTransforms"),
                 QJsonArray{QJsonObject{{QStringLiteral("fieldPath"), QStringLiteral("criado")},
                                        {QStringLiteral("setToServerValue"), QStringLiteral("REQUEST_TIME")}}});
    return w;
}
} // namespace Nuvem
