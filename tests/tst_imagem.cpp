/*
 * Checks the image path from pixels to bytes: the choice of format and quality for sending, the
 * PNG encoder with its filters, strips and chunks, and the cropping of an area. Encoded files are
 * decoded again by Qt and compared pixel by pixel, so the encoder is judged by an independent
 * reader. One case instead follows a photo through two capture sessions sharing a window reserve,
 * using the image's reference count to show who still holds it.
 */
#include "nucleo/Png.h"
#include "editor/Captura.h"
#include "editor/vista/Vista.h"
#include "nucleo/Tela.h"

#include <QBackingStore>
#include <QColorSpace>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>
#include <QtTest>
#include <zlib.h>

using Imagem::Tipo;
Q_DECLARE_METATYPE(Png::Filtro)

class TstImagem : public QObject {
    Q_OBJECT
private slots:
    // Sizes the fake encoder gives per step: png, then jpeg 0.92 ... 0.6 (-1 = fails).
    void paraEnvio_data()
    {
        QTest::addColumn<QList<qint64>>("tamanhos");
        QTest::addColumn<QString>("tipo");
        QTest::addColumn<double>("qualidade"); // -1: png
        QTest::addColumn<int>("tentativas");
        // The limit is inclusive: exactly L bytes fit and L + 1 do not.
        const qint64 L = Imagem::limiteEnvio;
        QTest::newRow("png no limite") << QList<qint64>{L} << "image/png" << -1.0 << 1;
        QTest::newRow("png um byte a mais") << QList<qint64>{L + 1, 100} << "image/jpeg" << 0.92 << 2;
        QTest::newRow("png falha") << QList<qint64>{-1, 100} << "image/jpeg" << 0.92 << 2;
        // Failures and oversize results both lead to the next step: PNG is too big, 0.92 fails,
        // 0.84 gives exactly L and is accepted on the third attempt.
        QTest::newRow("092 falha 084 cabe") << QList<qint64>{L + 1, -1, L} << "image/jpeg" << 0.84 << 3;
        QTest::newRow("so 068 cabe") << QList<qint64>{L + 1, L + 1, L + 1, L + 1, 5} << "image/jpeg" << 0.68 << 5;
        // The last step has no size limit: at 0.6 even L + 9 bytes are returned, since nothing
        // smaller is left to try.
        QTest::newRow("06 grande vai assim mesmo")
            << QList<qint64>{L + 1, L + 1, L + 1, L + 1, L + 1, L + 9} << "image/jpeg" << 0.6 << 6;
        QTest::newRow("tudo falha") << QList<qint64>{-1, -1, -1, -1, -1, -1} << "" << 0.0 << 6;
    }
    void paraEnvio()
    {
        QFETCH(QList<qint64>, tamanhos);
        QFETCH(QString, tipo);
        QFETCH(double, qualidade);
        QFETCH(int, tentativas);
        QList<std::optional<double>> pedidas;
        // Stands in for the encoder. The number of calls so far picks the size from the row, so
        // the list reads in the order of the attempts.
        auto falso = [&](const QImage&, Tipo t, std::optional<double> q) -> std::optional<QByteArray> {
            // True for a PNG with a quality or a JPEG without one. Such a call is refused without
            // being recorded, so the attempt count then comes out wrong and the case fails.
            if ((t == Tipo::png) == q.has_value())
                return std::nullopt; // png never gets a quality, jpeg always does
            // Calls beyond the end of the list fail as well, yet are recorded, so one attempt too
            // many shows in the count.
            const qint64 n = tamanhos.value(pedidas.size(), -1);
            pedidas.append(q);
            if (n < 0)
                return std::nullopt;
            QByteArray b(n, 'x');
            // 0.92 is stored as 92, which fits a char; rounding avoids a cut to 91 should the
            // product fall just short.
            if (q) // remember the quality in the bytes
                b[0] = char(std::lround(*q * 100));
            return b;
        };
        QImage img(4, 4, QImage::Format_RGB32);
        const auto r = Imagem::paraEnvio(img, falso);
        QCOMPARE(pedidas.size(), tentativas);
        QCOMPARE(r.has_value(), !tipo.isEmpty());
        if (!r)
            return;
        QCOMPARE(r->tipo, tipo);
        // Shows that the bytes returned belong to the accepted attempt and not to an earlier one.
        if (qualidade > 0)
            QCOMPARE(int(r->dados[0]), int(std::lround(qualidade * 100)));
        // The qualities are compared exactly, without tolerance.
        const QList<std::optional<double>> ordem{std::nullopt, 0.92, 0.84, 0.76, 0.68, 0.6};
        QCOMPARE(pedidas, ordem.mid(0, tentativas));
    }

    void codificacaoReal()
    {
        QImage img(64, 32, QImage::Format_RGB32);
        img.fill(QColor(10, 200, 30));
        const auto png = Imagem::dados(img, Tipo::png);
        QVERIFY(png && png->startsWith("\x89PNG"));
        QImage volta;
        QVERIFY(volta.loadFromData(*png, "png"));
        // Converted first because the reader picks its own pixel format and QImage's equality
        // takes the format into account.
        QCOMPARE(volta.convertToFormat(QImage::Format_RGB32), img);
        const auto alta = Imagem::dados(img, Tipo::jpeg, 0.92);
        const auto baixa = Imagem::dados(img, Tipo::jpeg, 0.1);
        QVERIFY(alta && baixa && alta->startsWith("\xff\xd8"));
        // Fewer bytes at a lower quality show that the argument reaches the JPEG encoder.
        QVERIFY(baixa->size() < alta->size());
        // A null image gives an empty optional, not an empty file.
        QVERIFY(!Imagem::dados(QImage(), Tipo::png));
    }

    // The strip encoder must give back every pixel, whatever the size and strip boundaries.
    void pngIdaEVolta_data()
    {
        QTest::addColumn<QSize>("tamanho");
        QTest::addColumn<bool>("alfa");
        QTest::newRow("1x1") << QSize(1, 1) << false;
        QTest::newRow("largura impar") << QSize(7, 3) << false;
        QTest::newRow("uma faixa exata") << QSize(33, 64) << false;
        QTest::newRow("varias faixas") << QSize(301, 200) << false;
        QTest::newRow("com alfa") << QSize(45, 130) << true;
    }
    void pngIdaEVolta()
    {
        QFETCH(QSize, tamanho);
        QFETCH(bool, alfa);
        QImage img(tamanho, alfa ? QImage::Format_ARGB32 : QImage::Format_RGB32);
        // A fixed seed gives the same noise on each run, so a failure can be repeated.
        QRandomGenerator gerador(42);
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x) {
                // Smooth areas and noise, so every row filter gets used.
                const quint32 r = gerador.generate();
                // Bands of nine rows alternate: rows 0 to 8 are noise, 9 to 17 a smooth pattern.
                // With alpha, noise can give a fully transparent pixel that still has a colour,
                // and that colour must survive too.
                img.setPixel(x, y, (y / 9) % 2 ? qRgba(x, y, x ^ y, alfa ? (x * 3) & 0xFF : 255)
                                               : qRgba(r, r >> 8, r >> 16, alfa ? r >> 24 : 255));
            }
        const auto png = Imagem::dados(img, Tipo::png);
        QVERIFY(png);
        QImage volta;
        QVERIFY(volta.loadFromData(*png, "png"));
        // An opaque image must be written without an alpha channel, not with one filled with 255.
        QCOMPARE(volta.hasAlphaChannel(), alfa);
        QCOMPARE(volta.convertToFormat(img.format()), img);
    }

    // The program encodes on the global pool's threads; with one processor that pool has one thread, and the
    // encoder's own strips must not wait for it.
    void pngNumaThreadDoPoolDeUmaSo()
    {
        QThreadPool* pool = QThreadPool::globalInstance();
        const int antes = pool->maxThreadCount();
        // The pool is shared by the whole process, so its size is restored even when a check below
        // returns early.
        const auto voltar = qScopeGuard([&] { pool->setMaxThreadCount(antes); });
        pool->setMaxThreadCount(1);
        QImage img(640, 400, QImage::Format_RGB32);
        img.fill(Qt::darkCyan);
        // This job occupies the pool's single thread, so strips queued on the same pool and waited
        // for would never start.
        QFuture<std::optional<QByteArray>> png = QtConcurrent::run([img] { return Imagem::dados(img, Tipo::png); });
        // The time limit turns such a deadlock into a failure instead of a hang.
        QVERIFY2(QTest::qWaitFor([&] { return png.isFinished(); }, 30000), "o PNG não terminou");
        QImage volta;
        QVERIFY(png.result() && volta.loadFromData(*png.result(), "png"));
        QCOMPARE(volta.convertToFormat(img.format()), img);
    }

    // Every row filter and the zlib levels around the default (the stream header differs per level) must
    // give back every pixel: widths that leave a tail after whole 16-byte blocks, rows that wrap around 0
    // and 255, equal neighbours (Paeth's ties), noise, and strips that take the rows above as dictionary.
    void pngFiltros_data()
    {
        QTest::addColumn<Png::Filtro>("filtro");
        QTest::addColumn<int>("nivel");
        QTest::addColumn<bool>("alfa");
        const QList<QPair<const char*, Png::Filtro>> filtros{
            {"nenhum", Png::Filtro::nenhum}, {"sub", Png::Filtro::sub},     {"cima", Png::Filtro::cima},
            {"media", Png::Filtro::media},   {"paeth", Png::Filtro::paeth}, {"todos", Png::Filtro::todos}};
        // Six filters, each with and without alpha, at zlib's default level 6: twelve rows, before
        // the three for other levels.
        for (const auto& [nome, filtro] : filtros)
            for (bool alfa : {false, true})
                QTest::addRow("%s %s", nome, alfa ? "rgba" : "rgb") << filtro << 6 << alfa;
        for (int nivel : {1, 3, 9})
            QTest::addRow("todos nivel %d", nivel) << Png::Filtro::todos << nivel << false;
    }
    void pngFiltros()
    {
        QFETCH(Png::Filtro, filtro);
        QFETCH(int, nivel);
        QFETCH(bool, alfa);
        // At 37 pixels a row has 111 bytes in RGB, six blocks of 16 and 15 left over, or 148 with
        // alpha, nine blocks and 4 left over.
        QImage img(37, 150, alfa ? QImage::Format_ARGB32 : QImage::Format_RGB32);
        QRandomGenerator gerador(7);
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x) {
                const quint32 r = gerador.generate();
                const int a = alfa ? int(r >> 24) : 255;
                QRgb p;
                // The four patterns take five rows each and repeat every 20, so filters that look
                // upwards also meet the change from one pattern to the next.
                switch ((y / 5) % 4) {
                case 0: p = qRgba(int(r), int(r >> 8), int(r >> 16), a); break;           // noise
                // x = 6 gives 240 and x = 7 gives 280 - 256 = 24; the difference of -216 is stored
                // as 40 and must wrap back when decoded.
                case 1: p = qRgba((x * 40) & 0xFF, 255 - ((x * 40) & 0xFF), y, a); break; // wraps around
                case 2: p = qRgba(x % 2 ? 0 : 255, 255, x % 3 ? 0 : 255, a); break;       // extremes
                default: p = qRgba(120, 120, 120, a); break;                              // flat
                }
                img.setPixel(x, y, p);
            }
        // Called directly because Imagem::dados is given no filter or level. Failure here is an
        // empty array.
        const QByteArray png = Png::codificar(img, {filtro, nivel});
        QVERIFY(!png.isEmpty());
        QImage volta;
        QVERIFY(volta.loadFromData(png, "png"));
        QCOMPARE(volta.convertToFormat(img.format()), img);
    }

    // Photos are tagged sRGB when grabbed: the file must say so in an sRGB chunk (rendering intent 0)
    // ahead of the pixels, with a valid CRC, so viewers show the colours as they were on the screen.
    void pngEspacoDeCor_data()
    {
        QTest::addColumn<QImage::Format>("formato");
        QTest::addColumn<bool>("srgb");
        QTest::newRow("opaca srgb") << QImage::Format_RGB32 << true;
        QTest::newRow("alfa srgb") << QImage::Format_ARGB32 << true;
        QTest::newRow("sem espaco de cor") << QImage::Format_RGB32 << false;
    }
    void pngEspacoDeCor()
    {
        QFETCH(QImage::Format, formato);
        QFETCH(bool, srgb);
        QImage img(70, 150, formato); // three strips
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x)
                img.setPixel(x, y, qRgba(x * 3, y, 90, formato == QImage::Format_ARGB32 ? 255 - x : 255));
        // This only tags the image; the pixel values are not converted, so the final comparison
        // stays exact.
        if (srgb)
            img.setColorSpace(QColorSpace::SRgb);
        const auto png = Imagem::dados(img, Tipo::png);
        QVERIFY(png);

        // Walk the chunks, checking each CRC.
        QStringList tipos;
        QByteArray dadosSrgb;
        const auto be32 = [&](qsizetype i) {
            // The cast to quint8 comes first because char may be signed, and a byte above 127
            // would otherwise fill the upper bits with ones.
            return quint32(quint8((*png)[i])) << 24 | quint32(quint8((*png)[i + 1])) << 16
                   | quint32(quint8((*png)[i + 2])) << 8 | quint32(quint8((*png)[i + 3]));
        };
        // Skips the 8-byte PNG signature. A chunk is a 4-byte length, a 4-byte type, n bytes of
        // data and a 4-byte CRC, so each step is 12 + n: IHDR with its 13 bytes goes from 8 to 33.
        qsizetype i = 8;
        while (i + 12 <= png->size()) {
            const quint32 n = be32(i);
            // Checked before the chunk is read, so a wrong length fails here instead of indexing
            // past the end.
            QVERIFY(i + 12 + qsizetype(n) <= png->size());
            const QByteArray tipo = png->mid(i + 4, 4);
            // The CRC covers the type and the data but not the length, hence the start at i + 4.
            const QByteArray corpo = png->mid(i + 4, 4 + n);
            QCOMPARE(be32(i + 8 + n), quint32(crc32(0, reinterpret_cast<const Bytef*>(corpo.constData()),
                                                    uInt(corpo.size()))));
            if (tipo == "sRGB")
                dadosSrgb = png->mid(i + 8, n);
            tipos.append(QString::fromLatin1(tipo));
            i += 12 + n;
        }
        // The loop stops when fewer than 12 bytes remain; equality then shows that nothing trails
        // the last chunk.
        QCOMPARE(i, png->size());
        QCOMPARE(tipos.first(), QStringLiteral("IHDR"));
        QCOMPARE(tipos.last(), QStringLiteral("IEND"));
        QCOMPARE(tipos.count(QStringLiteral("sRGB")), srgb ? 1 : 0);
        if (srgb) {
            QCOMPARE(dadosSrgb, QByteArray(1, '\0'));
            QVERIFY(tipos.indexOf(QStringLiteral("sRGB")) < tipos.indexOf(QStringLiteral("IDAT")));
        }

        QImage volta;
        QVERIFY(volta.loadFromData(*png, "png"));
        QCOMPARE(volta.convertToFormat(img.format()), img);
        // The untagged row must not come back as sRGB, which a chunk written regardless of the tag
        // would cause.
        QCOMPARE(volta.colorSpace() == QColorSpace(QColorSpace::SRgb), srgb);
    }

    // Capture windows are kept for the next capture, but nothing of the photo stays in them: not the
    // image, not the view that holds it, not the window's pixel buffer.
    void janelasGuardadasSemFoto()
    {
        Ajustes aj;
        // Declared outside the loop so that it outlives both sessions; the second round has to
        // receive the window left by the first.
        ReservaJanelas reserva;
        QScreen* tela = QGuiApplication::primaryScreen();
        JanelaCaptura* primeira = nullptr;
        for (int vez = 0; vez < 2; ++vez) {
            QImage foto(tela->geometry().size(), QImage::Format_RGB32);
            foto.fill(QColor(10 + vez, 20, 30));
            auto* sessao = new CapturaControlador({FotoTela{tela, foto, 1}}, aj, {}, &reserva);
            QCOMPARE(sessao->janelas.size(), 1);
            if (vez == 0)
                primeira = sessao->janelas.first();
            else
                QCOMPARE(sessao->janelas.first(), primeira); // the same window again
            // Becomes null when the view is destroyed, which is how its release is observed below.
            QPointer<VistaCaptura> vista = sessao->vistas.first();
            sessao->mostrar();
            QVERIFY(QTest::qWaitForWindowExposed(primeira));
            primeira->grab(); // paints the photo into the window's buffer
            // QImage shares its pixels by reference count: not detached means somebody besides
            // this variable holds them. After the session is gone, the opposite is required.
            QVERIFY(!foto.isDetached()); // the session holds it
            sessao->terminar(vista, Acao::cancelar);
            delete sessao;
            // Carries out pending deleteLater calls now, since the test does not return to an
            // event loop before checking.
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
            QVERIFY(!vista);
            QCOMPARE(reserva.guardadas(), 1);
            QVERIFY(!primeira->isVisible());
            QVERIFY(foto.isDetached()); // nobody else holds the photo
            QVERIFY(primeira->backingStore());
            // A hidden window may keep its buffer, and with it the last painted photo; at 1x1
            // there is no room left for the picture.
            QCOMPARE(primeira->backingStore()->size(), QSize(1, 1));
        }
    }

    void copiaDe_data()
    {
        QTest::addColumn<QRectF>("area");
        QTest::addColumn<QRect>("esperada"); // null: nothing
        QTest::newRow("dentro") << QRectF(10, 20, 30, 40) << QRect(10, 20, 30, 40);
        // Edges are rounded outwards, not sizes: x runs from 10.5 to 40.5 and becomes 10 to 41, 31
        // wide; y runs from 20.25 to 60.25 and becomes 20 to 61, 41 high.
        QTest::newRow("fracao arredonda para fora") << QRectF(10.5, 20.25, 30, 40) << QRect(10, 20, 31, 41);
        // Clipped to the image: x from -10 to 20 leaves 0 to 20, and y from 90 to 130 leaves 90 to
        // 100.
        QTest::newRow("parte fora") << QRectF(-10, 90, 30, 40) << QRect(0, 90, 20, 10);
        QTest::newRow("toda fora") << QRectF(200, 200, 10, 10) << QRect();
        // The last column is 99, so an area starting at 100 merely touches the image and gives
        // nothing.
        QTest::newRow("encosta na borda") << QRectF(100, 0, 10, 10) << QRect();
        QTest::newRow("vazia") << QRectF(5, 5, 0, 10) << QRect();
    }
    void copiaDe()
    {
        QFETCH(QRectF, area);
        QFETCH(QRect, esperada);
        QImage img(100, 100, QImage::Format_RGB32);
        // Each pixel stores its own position, red for x and green for y, so the copy's first pixel
        // tells where it was taken from.
        for (int y = 0; y < 100; ++y)
            for (int x = 0; x < 100; ++x)
                img.setPixel(x, y, qRgb(x, y, 7));
        const auto c = Imagem::copiaDe(img, area);
        QCOMPARE(c.has_value(), !esperada.isNull());
        if (!c)
            return;
        QCOMPARE(c->size(), esperada.size());
        QCOMPARE(c->pixel(0, 0), qRgb(esperada.x(), esperada.y(), 7));
        QCOMPARE(c->format(), QImage::Format_RGB32);
        // Pixels of its own: changing the source leaves the copy alone.
        img.fill(Qt::black);
        QCOMPARE(c->pixel(0, 0), qRgb(esperada.x(), esperada.y(), 7));
    }
};

QTEST_MAIN(TstImagem)
#include "tst_imagem.moc"
