#!/usr/bin/env python3
"""Runs a window probe of the program and checks what it prints and writes.
   sondas.py janela EXE
   sondas.py janela-preta EXE
   sondas.py janelas EXE PASTA
   sondas.py janelas-sem-foto CASO EXE PASTA"""
import os
import re
import struct
import subprocess
import sys


def rodar(args):
    p = subprocess.run(args, capture_output=True, text=True, timeout=120)
    sys.stdout.write(p.stdout)
    sys.stderr.write(p.stderr)
    return p.returncode, p.stdout.splitlines()


def falha(msg):
    print("FALHA " + msg)
    sys.exit(1)


def janela(exe):
    rc, linhas = rodar([exe, "--teste-janela"])
    if rc != 0:
        falha("saiu com %d" % rc)
    if not linhas or not re.fullmatch(
            r"visível=true chave=true appAtivo=true teclado=true nível=3 cobreATela=true telas=1", linhas[0]):
        falha("linha de estado: %r" % (linhas[:1],))
    nomes = ["dentro da área", "fora da área", "barra de menus"]
    for nome, l in zip(nomes, linhas[1:4]):
        m = re.fullmatch(re.escape(nome) + r": antes (\d+\.\d) depois (\d+\.\d) \((\d+)%\)", l)
        if not m:
            falha("linha de região: %r" % l)
        antes, depois, pct = float(m[1]), float(m[2]), int(m[3])
        # The white root is what is photographed: every region starts bright.
        if antes < 250:
            falha("%s: antes %.1f, a raiz devia ser branca" % (nome, antes))
        if abs(pct - round(depois / antes * 100)) > 1:
            falha("%s: porcentagem %d" % (nome, pct))
    if linhas[4:] != ["fim=cancelar"]:
        falha("fim: %r" % linhas[4:])


def janela_preta(exe):
    """Over a black root nothing can be seen to darken: the probe fails and says where it measured."""
    rc, linhas = rodar([exe, "--teste-janela"])
    if rc != 1:
        falha("saiu com %d sobre a raiz preta" % rc)
    # What the overlay paints over the black may differ: only the before values are known.
    esperadas = [
        r"dentro da área: antes 0\.0 depois \d+\.\d \(0%\)",
        r"fora da área: antes 0\.0 depois \d+\.\d \(0%\)",
        re.escape("fora da área: a tela já está preta em (40.0, 540.0, 200.0, 200.0) pontos, "
                  "e o escurecimento só se mede sobre algo mais claro"),
        r"barra de menus: antes 0\.0 depois \d+\.\d \(0%\)",
        re.escape("barra de menus: a tela já está preta em (300.0, 2.0, 500.0, 18.0) pontos, "
                  "e o escurecimento só se mede sobre algo mais claro"),
        "fim=cancelar",
    ]
    if len(linhas) != 1 + len(esperadas) or not all(
            re.fullmatch(e, l) for e, l in zip(esperadas, linhas[1:])):
        falha("linhas: %r" % linhas[1:])


def tamanho_png(caminho):
    with open(caminho, "rb") as f:
        cab = f.read(24)
    if cab[:8] != b"\x89PNG\r\n\x1a\n" or cab[12:16] != b"IHDR":
        falha(caminho + " não é PNG")
    return struct.unpack(">II", cab[16:24])


# The pictures of the windows probe.
NOMES = ["configuracoes.png", "boas-vindas.png", "aviso.png"]


def janelas(exe, pasta):
    rc, linhas = rodar([exe, "--teste-janelas", pasta])
    if rc != 0:
        falha("saiu com %d" % rc)
    vistos = {}
    for l in linhas:
        m = re.fullmatch(r"(\S+\.png) (\d+)x(\d+)", l)
        if not m:
            falha("linha inesperada: %r" % l)
        vistos[m[1]] = (int(m[2]), int(m[3]))
    for nome in NOMES:
        if nome not in vistos:
            falha(nome + " não foi gravada")
    for nome, (w, h) in vistos.items():
        if w <= 0 or h <= 0:
            falha("%s: tamanho %dx%d" % (nome, w, h))
        if tamanho_png(pasta + "/" + nome) != (2 * w, 2 * h):
            falha("%s: imagem %r, esperava %dx%d" % (nome, tamanho_png(pasta + "/" + nome), 2 * w, 2 * h))


def janelas_sem_gravar(exe, pasta):
    """A picture that cannot be written (a full disk, a name taken by a folder) is said and fails the run;
    the others are still written."""
    os.makedirs(pasta)
    os.symlink("/dev/full", pasta + "/configuracoes.png")
    os.mkdir(pasta + "/boas-vindas.png")
    rc, linhas = rodar([exe, "--teste-janelas", pasta])
    if rc != 1:
        falha("sem gravar: saiu com %d" % rc)
    falhas = set()
    for l in linhas:
        m = re.fullmatch(r"FALHOU: (.+)/(\S+\.png): .+", l)
        if m and m[1] == pasta:
            falhas.add(m[2])
        elif not re.fullmatch(r"aviso\.png \d+x\d+", l):
            falha("sem gravar: linha inesperada: %r" % l)
    if falhas != {"configuracoes.png", "boas-vindas.png"}:
        falha("sem gravar: falhas %r" % sorted(falhas))
    tamanho_png(pasta + "/aviso.png")


# Sessions where a window cannot be photographed, each started by its own CTest entry: why each picture
# must fail (None: it is written all the same).
CASOS_SEM_FOTO = {
    # No window manager lists the framed windows as ours; the toast bypasses it and is still found.
    "sem-gerenciador": {"configuracoes.png": "janela não achada", "boas-vindas.png": "janela não achada",
                        "aviso.png": None},
    # A 16-bit server's pixels are in a format the grab does not read.
    "16-bits": {n: "sem foto (formato de pixel do servidor X não suportado)" for n in NOMES},
}


def janelas_sem_foto(caso, exe, pasta):
    """A window that is not found or not photographed writes no picture: the run says which and why, and
    fails; the others are still written."""
    esperado = CASOS_SEM_FOTO[caso]
    rc, linhas = rodar([exe, "--teste-janelas", pasta])
    if rc != 1:
        falha("%s: saiu com %d" % (caso, rc))
    falhas, gravadas = {}, set()
    for l in linhas:
        m = re.fullmatch(r"FALHOU: (.+)/(\S+\.png): (.+)", l)
        if m and m[1] == pasta:
            falhas[m[2]] = m[3]
            continue
        m = re.fullmatch(r"(\S+\.png) \d+x\d+", l)
        if m:
            gravadas.add(m[1])
            continue
        falha("%s: linha inesperada: %r" % (caso, l))
    if falhas != {n: p for n, p in esperado.items() if p}:
        falha("%s: falhas %r" % (caso, falhas))
    if gravadas != {n for n, p in esperado.items() if not p}:
        falha("%s: gravadas %r" % (caso, sorted(gravadas)))
    for n in gravadas:
        tamanho_png(pasta + "/" + n)
    for n in falhas:
        if os.path.exists(pasta + "/" + n):
            falha("%s: %s existe sem ter sido gravada" % (caso, n))


if __name__ == "__main__":
    if sys.argv[1] == "janela":
        janela(sys.argv[2])
    elif sys.argv[1] == "janela-preta":
        janela_preta(sys.argv[2])
    elif sys.argv[1] == "janelas-sem-foto":
        janelas_sem_foto(sys.argv[2], sys.argv[3], sys.argv[4])
    else:
        janelas(sys.argv[2], sys.argv[3])
        janelas_sem_gravar(sys.argv[2], sys.argv[3] + "-sem-gravar")
    print("ok")
