// Where the descrambling engine finds the trained model: a folder of links in the user's cache, made by the
// reader. Built into a folder of its own, since it puts a stand-in model beside its executable.
#include "scrambler/Embaralhar.h"

#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <QPainter>
#include <QStandardPaths>
#include <QtTest>

using namespace Embaralhar;

class TstModelo : public QObject {
    Q_OBJECT
    QString sistema = u"/usr/share/tesseract-ocr/5/tessdata"_qs;

private slots:
    void initTestCase()
    {
        QVERIFY2(QFileInfo::exists(sistema + u"/eng.traineddata"_qs), "falta o pacote tesseract-ocr-eng");
        // Debian's English model stands in for the trained one.
        const QString junto = QCoreApplication::applicationDirPath() + u"/tessdata"_qs;
        QDir().mkpath(junto);
        QFile::remove(junto + u"/retratito.traineddata"_qs);
        QVERIFY(QFile::link(sistema + u"/eng.traineddata"_qs, junto + u"/retratito.traineddata"_qs));
        // A link left by an older install points somewhere else.
        const QString cache = QStandardPaths::writableLocation(QStandardPaths::CacheLocation) + u"/tessdata"_qs;
        QVERIFY(cache.startsWith(qEnvironmentVariable("HOME")));
        QDir().mkpath(cache);
        QFile::remove(cache + u"/por.traineddata"_qs);
        QVERIFY(QFile::link(u"/nao/existe/por.traineddata"_qs, cache + u"/por.traineddata"_qs));
    }

    void pastaDeLinks()
    {
        QImage img(500, 80, QImage::Format_RGB32);
        img.fill(Qt::white);
        {
            QPainter p(&img);
            QFont f(u"DejaVu Sans"_qs);
            f.setPixelSize(28);
            p.setFont(f);
            p.drawText(QPointF(20, 50), u"Bom dia a todos"_qs);
        }
        const auto l = ler(img, QRectF(0, 0, 250, 40), true, {});
        QVERIFY(l);
        QCOMPARE(l->linhas.size(), 1);
        QCOMPARE(l->linhas[0].texto, u"Bom dia a todos"_qs);

        const QDir cache(QStandardPaths::writableLocation(QStandardPaths::CacheLocation) + u"/tessdata"_qs);
        const QString junto = QFileInfo(QCoreApplication::applicationDirPath() + u"/tessdata/retratito.traineddata"_qs).canonicalFilePath();
        const QList<std::pair<QString, QString>> links{
            {u"retratito"_qs, junto},
            {u"por"_qs, sistema + u"/por.traineddata"_qs},
            {u"eng"_qs, sistema + u"/eng.traineddata"_qs},
        };
        for (const auto& [nome, alvo] : links) {
            const QFileInfo i(cache.filePath(nome + u".traineddata"_qs));
            QVERIFY2(i.isSymLink(), qPrintable(nome));
            QCOMPARE(i.symLinkTarget(), alvo);
        }
        // Nothing but the three links is left behind.
        QCOMPARE(cache.entryList(QDir::Files | QDir::System, QDir::Name).size(), 3);
    }
};

QTEST_MAIN(TstModelo)
#include "tst_modelo.moc"
