#!/usr/bin/env python3
# Golden values for tst_troca, worked out apart from the C++ code (run by hand, not by CI):
#   python3 tests/embaralhar/ouro.py
import hashlib
import hmac

SENHA = "casa nova 42"
SAL = b"retratito-embaralhar-1"
MINUSCULAS = list("abcdefghijklmnopqrstuvwxyz")
NUMEROS = list("0123456789")
BONS = list("áâêóôúç")
RUINS = list("ãàéíõ")


class Fluxo:
    def __init__(self, chave, rotulo):
        self.chave, self.rotulo, self.n, self.buf, self.i = chave, rotulo, 0, b"", 0

    def proximo(self):
        if self.i + 4 > len(self.buf):
            self.buf = hmac.new(self.chave, f"{self.rotulo}:{self.n}".encode(), hashlib.sha256).digest()
            self.n += 1
            self.i = 0
        v = int.from_bytes(self.buf[self.i:self.i + 4], "big")
        self.i += 4
        return v


def sortear(lista, fluxo, proibido):
    for tentativa in range(1, 201):
        r = list(lista)
        for k in range(len(r) - 1, 0, -1):
            j = fluxo.proximo() % (k + 1)
            r[k], r[j] = r[j], r[k]
        if all(a != b for a, b in zip(r, proibido)) or tentativa == 200:
            return r


def ida(segredo, classe, pos):
    f = Fluxo(segredo, f"{classe}:{pos}")
    if classe in ("letras", "numeros"):
        alfa = MINUSCULAS if classe == "letras" else NUMEROS
        return "".join(sortear(alfa, f, alfa))
    g = sortear(BONS, f, [])
    h = sortear([g[5], g[6]] + RUINS, f, BONS)
    # in the order ruins then bons
    return "".join(g[:5]) + "".join(h)


segredo = hashlib.pbkdf2_hmac("sha256", SENHA.encode(), SAL, 60000, 32)
print("segredo", segredo.hex())
print("bloco letras:0:0", hmac.new(segredo, b"letras:0:0", hashlib.sha256).hexdigest())
print("bloco letras:0:1", hmac.new(segredo, b"letras:0:1", hashlib.sha256).hexdigest())
for classe in ("letras", "numeros", "acentos"):
    print(f"ida {classe}:0", ida(segredo, classe, 0))
print("rfc7914", hashlib.pbkdf2_hmac("sha256", b"passwd", b"salt", 1, 64)[:32].hex())
