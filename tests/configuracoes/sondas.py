#!/usr/bin/env python3
"""Runs a window probe of the program and checks what it prints and writes.
   sondas.py janela EXE
   sondas.py janela-preta EXE
   sondas.py janelas EXE PASTA"""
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
    for nome in ["configuracoes.png", "boas-vindas.png", "aviso.png"]:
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


if __name__ == "__main__":
    if sys.argv[1] == "janela":
        janela(sys.argv[2])
    elif sys.argv[1] == "janela-preta":
        janela_preta(sys.argv[2])
    else:
        janelas(sys.argv[2], sys.argv[3])
        janelas_sem_gravar(sys.argv[2], sys.argv[3] + "-sem-gravar")
    print("ok")
