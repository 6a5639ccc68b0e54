"""One language per run: the module speaks Russian under a Russian locale and English otherwise, the
model's messages and its own alike; set_language chooses."""

import os
import subprocess
import sys

import pandas as pd
import pytest

import kelvora

# A few representative messages, each in Russian and English: the reader's, the model's range rules, the
# composition rule and the module's own.
CASES = [
    ("compute", lambda model: model.compute(C="abc"),
     'состав: "abc" не является числом.', 'composition: "abc" is not a number.'),
    ("threads", lambda model: model.batch(pd.DataFrame({"C": [0.4]}), threads=5000),
     "threads: 5000 не от 1 до 1024", "threads: 5000 is not from 1 to 1024"),
    ("grain size", lambda model: model.cct(C=0.4, Mn=0.7, grain_size=20),
     "Номер зерна 20 вне пределов от 0 до 14.", "Grain size number 20 is outside 0 .. 14."),
    ("missing", lambda model: model.compute(C=None),
     "C: None не является числом (0, если элемента нет)", "C: None is not a number (give 0 for none of the element)"),
    ("pandas NA", lambda model: model.compute(C=pd.NA),
     "C: <NA> не является числом", "C: <NA> is not a number"),
]


@pytest.mark.parametrize("name,call,russian,english", CASES, ids=[case[0] for case in CASES])
def test_errors_in_the_language_chosen(model, cooling, name, call, russian, english):
    try:
        for code, expected in (("ru", russian), ("en", english)):
            kelvora.set_language(code)
            assert kelvora.language() == code
            with pytest.raises(ValueError) as raised:
                call(model)
            assert expected in str(raised.value)
    finally:
        kelvora.set_language("en")


def test_table_errors_in_the_language_chosen(model):
    frame = pd.DataFrame({"C": pd.Series([0.4, "abc", None, pd.NA], dtype=object), "Mn": [0.7, 0.7, -1, 0.7]})
    try:
        kelvora.set_language("ru")
        russian = list(model.batch(frame)["error"])
        kelvora.set_language("en")
        english = list(model.batch(frame)["error"])
    finally:
        kelvora.set_language("en")
    assert russian == ["", 'C: "abc" не является числом.', 'C: "None" не является числом.',
                       'C: "<NA>" не является числом.']
    assert english == ["", 'C: "abc" is not a number.', 'C: "None" is not a number.', 'C: "<NA>" is not a number.']


@pytest.mark.parametrize("environment,code", [
    ({"LC_ALL": "ru_RU.UTF-8"}, "ru"),
    ({"LC_ALL": "", "LC_MESSAGES": "ru_RU.UTF-8", "LANG": "en_US.UTF-8"}, "ru"),
    ({"LC_ALL": "C.UTF-8", "LANG": "ru_RU.UTF-8"}, "en"),
    ({"LC_ALL": "", "LC_MESSAGES": "", "LANG": ""}, "en"),
])
def test_the_locale_chooses_at_import(environment, code):
    env = {**os.environ, **environment}
    said = subprocess.run([sys.executable, "-c", "import kelvora; print(kelvora.language())"], env=env,
                          capture_output=True, text=True, check=True)
    assert said.stdout.strip() == code


def test_set_language_refuses_other_codes():
    with pytest.raises(ValueError, match="language 'de' is not ru or en"):
        kelvora.set_language("de")
