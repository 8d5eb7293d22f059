/*
 * Paints a synthetic desktop into an RGB32 image. imagem cuts the width into strips and calls
 * monitor for each with its own seed; monitor starts one random generator and passes it by
 * reference to the window painters, which take their words, colours and photo noise from it. Since
 * the generator is shared, adding, removing or reordering a single draw changes everything painted
 * after it on that monitor, and timings then stop being comparable with earlier ones. Windows are
 * painted from back to front, each starting with janela for its frame. The text also depends on
 * the fonts installed.
 */
#pragma once
// The capture benchmark's pictures: a desktop a user really photographs, drawn the same on every run.
// Wallpaper, a top bar and a dock, windows with title bars, UI text at several sizes (code, terminal,
// web page, file list), a photograph with grain, icons and flat areas. Wider pictures are several
// 2560-wide monitors side by side.
#include <QFont>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QRadialGradient>
#include <QRandomGenerator>
#include <QStringList>

#include <algorithm>
#include <cmath>

namespace Mesa {
namespace detalhe {
// Joins words picked at random, repeats allowed, with single spaces; zero words give an empty
// string. It takes one number from the generator per word, so changing the list's length changes
// every phrase.
inline QString frase(QRandomGenerator& r, int palavras)
{
    static const QStringList lista = {
        "captura", "tela", "janela", "arquivo", "editar", "ver", "ajuda", "configurações", "imagem", "texto",
        "servidor", "função", "retorno", "valor", "para", "com", "uma", "de", "que", "não", "mais", "projeto",
        "relatório", "reunião", "amanhã", "às", "10h", "documento", "planilha", "enviar", "resposta", "Olá",
        "obrigado", "versão", "1.4.2", "erro", "teste", "build", "commit", "main", "origin", "pasta", "Downloads",
        "2024-03-18", "R$", "1.250,00", "quinta-feira", "pedido", "#4821", "usuário", "senha", "login", "perfil"};
    QString s;
    for (int i = 0; i < palavras; ++i) {
        if (i)
            s += u' ';
        s += lista[int(r.bounded(quint32(lista.size())))];
    }
    return s;
}

// The size is in pixels, not points, so the screen's DPI does not change the picture. Qt
// substitutes another font when the family is missing.
inline QFont fonte(const char* familia, int px, bool negrito = false)
{
    QFont f(QString::fromLatin1(familia));
    f.setPixelSize(px);
    f.setBold(negrito);
    return f;
}

// Smooth blobs upscaled, then grain per channel: a photo's texture, which no filter flattens.
inline QImage foto(QSize tamanho, QRandomGenerator& r)
{
    // One pixel here becomes a blob of about 24: a 640x430 photo starts from 26x17. The minimum of
    // 2 keeps tiny sizes from giving an empty image.
    QImage base(std::max(2, tamanho.width() / 24), std::max(2, tamanho.height() / 24), QImage::Format_RGB32);
    const QColor ceu(90 + int(r.bounded(60)), 140 + int(r.bounded(60)), 200 + int(r.bounded(50)));
    for (int y = 0; y < base.height(); ++y)
        for (int x = 0; x < base.width(); ++x) {
            // With 17 rows, rows 0 to 7 are sky (7/17 = 0.41) and row 8 (0.47) begins the ground.
            const double t = double(y) / base.height();
            // v is 0 to 39, so the sky moves by -20 to +19 and needs the clamp: blue can reach 249
            // + 19 = 268. The ground's sums stop at 178 and need none.
            const int v = int(r.bounded(40));
            // Sky above, ground below, with random patches.
            const QColor c = t < 0.45 ? QColor(std::clamp(ceu.red() + v - 20, 0, 255), std::clamp(ceu.green() + v - 20, 0, 255),
                                               std::clamp(ceu.blue() + v - 20, 0, 255))
                                      : QColor(60 + v + int(r.bounded(80)), 90 + v + int(r.bounded(50)), 40 + v);
            base.setPixel(x, y, c.rgb());
        }
    // The loop below reads each pixel as a QRgb, so the format is fixed to 32 bits here.
    QImage img = base.scaled(tamanho, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                     .convertToFormat(QImage::Format_RGB32);
    // Finer detail (leaves, texture) over the large shapes.
    QImage fino(std::max(2, tamanho.width() / 5), std::max(2, tamanho.height() / 5), QImage::Format_Grayscale8);
    for (int y = 0; y < fino.height(); ++y)
        for (int x = 0; x < fino.width(); ++x)
            fino.scanLine(y)[x] = uchar(r.bounded(256));
    fino = fino.scaled(tamanho, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    for (int y = 0; y < img.height(); ++y) {
        QRgb* l = reinterpret_cast<QRgb*>(img.scanLine(y));
        const uchar* f = fino.constScanLine(y);
        for (int x = 0; x < img.width(); ++x) {
            const quint32 g = r.generate();
            // Maps 0..255 to -25..25. All three channels share this value, so the detail changes
            // brightness and not hue.
            const int d = (int(f[x]) - 128) / 5;
            // Each channel takes its own four bits of the one random number, giving grain of -7 to
            // +8. For example c = 100, d = 10 and bits 15 give 100 + 10 + 15 - 7 = 118.
            auto ruido = [&](int c, int des) { return std::clamp(c + d + int((g >> des) & 15) - 7, 0, 255); };
            l[x] = qRgb(ruido(qRed(l[x]), 0), ruido(qGreen(l[x]), 4), ruido(qBlue(l[x]), 8));
        }
    }
    return img;
}

// Draws the shadow, the body, a 34-pixel title bar, three buttons and the title. The callers start
// their content at y + 34, so that height must change in all of them together. It leaves its own
// pen, brush and font set on the painter, so callers choose theirs afterwards.
inline void janela(QPainter& p, const QRect& q, const QString& titulo, const QColor& fundo)
{
    p.setPen(Qt::NoPen);
    // A soft shadow: a few translucent rings.
    for (int i = 6; i >= 1; --i) {
        // The rings overlap and their faint alpha adds up: six layers next to the window, one at
        // the outer edge. The shift of 3 makes the largest ring reach 9 pixels below but only 3
        // above.
        p.setBrush(QColor(0, 0, 0, 10));
        p.drawRoundedRect(q.adjusted(-i, -i + 3, i, i + 3), 8 + i, 8 + i);
    }
    p.setBrush(fundo);
    p.drawRoundedRect(q, 8, 8);
    p.setBrush(QColor(235, 235, 238));
    // A square rectangle, so it covers the window's rounded top corners.
    p.drawRect(QRect(q.x(), q.y(), q.width(), 34));
    const QColor botoes[] = {QColor(237, 106, 94), QColor(245, 191, 79), QColor(98, 197, 84)};
    for (int i = 0; i < 3; ++i) {
        p.setBrush(botoes[i]);
        p.drawEllipse(QPointF(q.x() + 18 + i * 20, q.y() + 17), 6, 6);
    }
    // The shapes used no pen; text is drawn with the pen, so it has to be set again.
    p.setPen(QColor(60, 60, 65));
    p.setFont(fonte("DejaVu Sans", 13, true));
    p.drawText(QRect(q.x(), q.y(), q.width(), 34), Qt::AlignCenter, titulo);
}

// Fake source lines: a numbered gutter 52 pixels wide, then coloured words at a random indent.
inline void codigo(QPainter& p, const QRect& q, QRandomGenerator& r)
{
    janela(p, q, QStringLiteral("Captura.cpp — editor"), QColor(250, 250, 250));
    p.fillRect(QRect(q.x(), q.y() + 34, 52, q.height() - 34), QColor(240, 240, 242));
    p.setFont(fonte("DejaVu Sans Mono", 13));
    const QColor cores[] = {QColor(30, 30, 30), QColor(175, 0, 219), QColor(0, 112, 193), QColor(163, 21, 21),
                            QColor(0, 128, 0)};
    int n = 1;
    for (int y = q.y() + 54; y < q.bottom() - 8; y += 19, ++n) {
        p.setPen(QColor(150, 150, 150));
        p.drawText(QPoint(q.x() + 10, y), QString::number(n).rightJustified(4));
        // Indents of 0 to 5 levels of 16 pixels, starting 12 pixels past the gutter.
        int x = q.x() + 64 + int(r.bounded(6)) * 16;
        // Zero to six words; zero leaves a blank line with only its number.
        const int partes = int(r.bounded(7));
        for (int i = 0; i < partes && x < q.right() - 120; ++i) {
            p.setPen(cores[r.bounded(5)]);
            const QString s = frase(r, 1) + (r.bounded(3) == 0 ? QStringLiteral("(") : QStringLiteral(" "));
            p.drawText(QPoint(x, y), s);
            // Advances by an estimated 8 pixels per character plus a gap of 8, without measuring
            // the font: "tela(" moves x by 48.
            x += 8 * int(s.size()) + 8;
        }
    }
}

inline void terminal(QPainter& p, const QRect& q, QRandomGenerator& r)
{
    janela(p, q, QStringLiteral("usuario@maquina: ~/projeto"), QColor(30, 30, 36));
    p.setFont(fonte("DejaVu Sans Mono", 12));
    for (int y = q.y() + 52; y < q.bottom() - 6; y += 17) {
        p.setPen(r.bounded(4) == 0 ? QColor(120, 220, 120) : QColor(215, 215, 215));
        // Two to ten words after the prompt.
        p.drawText(QPoint(q.x() + 10, y), QStringLiteral("$ ") + frase(r, 2 + int(r.bounded(9))));
    }
}

inline void pagina(QPainter& p, const QRect& q, QRandomGenerator& r)
{
    janela(p, q, QStringLiteral("Notícias — navegador"), Qt::white);
    // Address bar and tabs.
    p.fillRect(QRect(q.x(), q.y() + 34, q.width(), 40), QColor(246, 246, 248));
    p.setPen(QColor(200, 200, 205));
    p.setBrush(Qt::white);
    p.drawRoundedRect(QRect(q.x() + 90, q.y() + 40, q.width() - 180, 28), 14, 14);
    p.setPen(QColor(70, 70, 70));
    p.setFont(fonte("DejaVu Sans", 14));
    p.drawText(QPoint(q.x() + 110, q.y() + 59), QStringLiteral("https://exemplo.com.br/noticias/2024/03/captura"));
    int y = q.y() + 120;
    const int x = q.x() + 40;
    p.setPen(QColor(20, 20, 20));
    p.setFont(fonte("DejaVu Sans", 30, true));
    p.drawText(QPoint(x, y), frase(r, 6));
    y += 30;
    // Half the window's width, at most 760: on a 2560-wide monitor the window is 1280 wide and the
    // photo 640x430.
    const QSize tf(std::min(760, q.width() / 2), 430);
    // foto takes a number for every pixel, so the photo's size also decides all the text drawn
    // after it.
    p.drawImage(QPoint(x, y), foto(tf, r));
    p.setFont(fonte("DejaVu Sans", 11));
    p.setPen(QColor(110, 110, 110));
    p.drawText(QPoint(x, y + tf.height() + 18), frase(r, 10));
    // Text beside and below the photo.
    const int xt = x + tf.width() + 30;
    p.setFont(fonte("DejaVu Sans", 16));
    p.setPen(QColor(40, 40, 40));
    // yy is near the baseline, so each rectangle starts 16 above it. Phrases too long for the
    // rectangle are clipped at its right edge. The 430-pixel photo gets 16 lines beside it.
    for (int yy = y + 16; yy < y + tf.height(); yy += 26)
        p.drawText(QRect(xt, yy - 16, q.right() - xt - 30, 24), Qt::AlignLeft, frase(r, 12));
    p.setFont(fonte("DejaVu Sans", 20, true));
    p.drawText(QPoint(x, y + tf.height() + 64), frase(r, 5));
    p.setFont(fonte("DejaVu Sans", 15));
    // Stops 60 pixels before the bottom to leave room for the button, which starts at 50.
    for (int yy = y + tf.height() + 96; yy < q.bottom() - 60; yy += 24)
        p.drawText(QRect(x, yy - 16, q.width() - 80, 22), Qt::AlignLeft, frase(r, 18));
    // A button.
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(26, 115, 232));
    p.drawRoundedRect(QRect(x, q.bottom() - 50, 160, 36), 6, 6);
    p.setPen(Qt::white);
    p.setFont(fonte("DejaVu Sans", 14, true));
    p.drawText(QRect(x, q.bottom() - 50, 160, 36), Qt::AlignCenter, QStringLiteral("Assinar"));
}

inline void arquivos(QPainter& p, const QRect& q, QRandomGenerator& r)
{
    janela(p, q, QStringLiteral("Downloads"), Qt::white);
    p.fillRect(QRect(q.x(), q.y() + 34, 180, q.height() - 34), QColor(244, 244, 246));
    p.setFont(fonte("DejaVu Sans", 12));
    const QColor icones[] = {QColor(66, 133, 244), QColor(219, 68, 55), QColor(244, 180, 0), QColor(15, 157, 88)};
    int i = 0;
    // i counts the rows only to shade every second one.
    for (int y = q.y() + 44; y < q.bottom() - 24; y += 26, ++i) {
        if (i % 2)
            p.fillRect(QRect(q.x() + 180, y, q.width() - 180, 26), QColor(247, 248, 250));
        p.setPen(Qt::NoPen);
        p.setBrush(icones[r.bounded(4)]);
        p.drawRoundedRect(QRect(q.x() + 190, y + 5, 16, 16), 3, 3);
        p.setPen(QColor(40, 40, 40));
        p.drawText(QPoint(q.x() + 216, y + 18), frase(r, 2) + QStringLiteral(".png"));
        p.setPen(QColor(120, 120, 120));
        p.drawText(QPoint(q.right() - 220, y + 18), QStringLiteral("%1 KB").arg(r.bounded(9000)));
        p.drawText(QPoint(q.right() - 120, y + 18), QStringLiteral("ontem"));
        // The sidebar has names beside the first 14 rows only. Rows after that take one random
        // word fewer.
        if (y < q.y() + 44 + 26 * 14) {
            p.setPen(QColor(70, 70, 70));
            p.drawText(QPoint(q.x() + 16, y + 18), frase(r, 1));
        }
    }
}

// Paints one whole monitor inside m. Every random choice comes from semente, so a monitor does not
// depend on its neighbours.
inline void monitor(QPainter& p, const QRect& m, quint32 semente)
{
    QRandomGenerator r(semente);
    // Wallpaper: a gradient with soft glows (no banding-free photo: that is the browser's job).
    QLinearGradient g(m.topLeft(), m.bottomRight());
    g.setColorAt(0, QColor(32, 58, 110));
    g.setColorAt(1, QColor(150, 60, 120));
    p.fillRect(m, g);
    for (int i = 0; i < 4; ++i) {
        const QPointF c(m.x() + r.bounded(m.width()), m.y() + r.bounded(m.height()));
        // A radius of 300 to 699 pixels. Past it the last colour continues, and its zero alpha
        // leaves the wallpaper as it was; filling only m keeps the glow off the next monitor.
        QRadialGradient rg(c, 300 + r.bounded(400));
        rg.setColorAt(0, QColor(255, 200, 150, 90));
        rg.setColorAt(1, QColor(255, 200, 150, 0));
        p.fillRect(m, rg);
    }
    const int w = m.width(), h = m.height();
    // Sizes are percentages of the monitor, multiplied before dividing so that integers lose
    // little: 2560 * 30 / 100 = 768. The order of these four calls is the stacking order: the
    // editor covers part of the file list, and the browser, painted last, covers part of the
    // editor.
    arquivos(p, QRect(m.x() + 60, m.y() + 80, w * 30 / 100, h * 50 / 100), r);
    codigo(p, QRect(m.x() + w * 22 / 100, m.y() + 140, w * 42 / 100, h * 72 / 100), r);
    terminal(p, QRect(m.x() + 100, m.y() + h * 62 / 100, w * 36 / 100, h * 30 / 100), r);
    pagina(p, QRect(m.x() + w * 48 / 100, m.y() + 60, w * 50 / 100, h * 84 / 100), r);
    // Top bar and dock.
    p.fillRect(QRect(m.x(), m.y(), w, 28), QColor(20, 20, 22));
    p.setPen(QColor(235, 235, 235));
    p.setFont(fonte("DejaVu Sans", 13, true));
    p.drawText(QRect(m.x(), m.y(), w, 28), Qt::AlignCenter, QStringLiteral("qui 18 mar  14:32"));
    p.setFont(fonte("DejaVu Sans", 13));
    p.drawText(QPoint(m.x() + 14, m.y() + 19), QStringLiteral("Atividades"));
    const int nIcones = 10;
    // Ten cells of 64 plus 16 make 656 pixels, centred at x = 952 on a 2560-wide monitor. Icons of
    // 48 from offset 16 end at 640, which leaves the same margin of 16 on the right.
    const QRect doca(m.x() + (w - nIcones * 64 - 16) / 2, m.bottom() - 80, nIcones * 64 + 16, 72);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(40, 40, 48, 200));
    p.drawRoundedRect(doca, 18, 18);
    for (int i = 0; i < nIcones; ++i) {
        // The gradient runs from the icon's top to its bottom; both x are equal, so colour changes
        // only vertically.
        QLinearGradient ig(0, doca.y() + 12, 0, doca.y() + 60);
        const QColor c = QColor::fromHsv(int(r.bounded(360)), 160, 230);
        ig.setColorAt(0, c.lighter(130));
        ig.setColorAt(1, c.darker(130));
        p.setBrush(ig);
        p.drawRoundedRect(QRect(doca.x() + 16 + i * 64, doca.y() + 12, 48, 48), 11, 11);
    }
}
} // namespace detalhe

// Needs a QGuiApplication already running, because it draws text.
inline QImage imagem(int largura, int altura)
{
    QImage img(largura, altura, QImage::Format_RGB32);
    // A new QImage has uninitialised pixels.
    img.fill(Qt::black);
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing, true);
    p.setRenderHint(QPainter::TextAntialiasing, true);
    // 5120 gives strips at 0 and 2560 with seeds 1000 and 1001, so the monitors differ from each
    // other. The last strip takes what is left: a width of 3000 would give 2560 and 440.
    for (int x = 0, i = 0; x < largura; x += 2560, ++i)
        detalhe::monitor(p, QRect(x, 0, std::min(2560, largura - x), altura), 1000 + quint32(i));
    return img;
}
} // namespace Mesa
