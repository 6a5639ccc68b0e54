# saved
Kelvora composition 1

Al = 0.02
V = 1E-3
W = 0
Mo = 0.2
Ni = 1.5
Cr = 0.9
Si = 0.3
Mn = 0.4
C = 0.12
