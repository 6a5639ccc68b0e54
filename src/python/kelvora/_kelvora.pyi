# Type hints of the extension module; the public API is the package kelvora.
from typing import Any, Dict, List, Optional, Sequence, Tuple

import numpy as np
import numpy.typing as npt

VERSION: str
ELEMENTS: List[str]
CONDITIONS: List[str]
BATCH_HEADER: str
COOLING_HEADER: str
DEFAULT_RATES: List[float]
DEFAULT_HOLD: float
ISO_DISTANCES: List[float]

class NetworkFilesError(FileNotFoundError): ...

# The cooling options (rates, t85, austenitize, grain_size, hold, boron) as batch_cooling takes them, or None.
_Cooling = Optional[Tuple[Sequence[float], Sequence[float], Optional[float], Optional[float], float, float]]

class Session:
    def __init__(self, workdir: str, nets: str, graph_size: str, allow_missing_networks: bool) -> None: ...
    def compute_json(self, entries: Sequence[str], graph_size: str) -> str: ...
    def hardenability_json(
        self,
        entries: Sequence[str],
        quench: bool,
        distances: Sequence[float],
        shape: str,
        size: float,
        medium: str,
        htc: Optional[float],
        nodes: int,
        austenitize: Optional[float],
        grain_size: Optional[float],
        hold: float,
        boron: float,
        latent_heat: bool,
        graph_size: str,
    ) -> str: ...
    def batch_jominy_table(
        self,
        text: bytes,
        threads: Optional[int],
        domain: bool,
        distances: Sequence[float],
        hband: str,
        austenitize: Optional[float],
        grain_size: Optional[float],
        hold: float,
        boron: float,
        latent_heat: bool,
    ) -> bytes: ...
    def batch(
        self, values: npt.ArrayLike, errors: Sequence[str], threads: Optional[int]
    ) -> Tuple[
        npt.NDArray[np.int32],
        npt.NDArray[np.float64],
        npt.NDArray[np.uint8],
        npt.NDArray[np.object_],
        npt.NDArray[np.object_],
        npt.NDArray[np.bool_],
    ]: ...
    def batch_table(
        self,
        text: bytes,
        first_row: int,
        first_line: int,
        threads: Optional[int],
        domain: bool,
        cooling: _Cooling,
        intervals: bool,
        header: bool = ...,
        critical: bool = ...,
        jominy: Optional[Tuple[Sequence[float], str, Optional[float], Optional[float], float, float, bool]] = ...,
    ) -> bytes: ...
    def batch_file(
        self,
        input: str,
        header: bytes,
        start: int,
        end: int,
        first_row: int,
        first_line: int,
        threads: Optional[int],
        domain: bool,
        cooling: _Cooling,
        intervals: bool,
        output: str,
        critical: bool = ...,
        jominy: Optional[Tuple[Sequence[float], str, Optional[float], Optional[float], float, float, bool]] = ...,
    ) -> int: ...
    def batch_cooling(
        self,
        values: npt.ArrayLike,
        errors: Sequence[str],
        threads: Optional[int],
        rates: Sequence[float],
        t85: Sequence[float],
        austenitize: Optional[float],
        grain_size: Optional[float],
        hold: float,
        boron: float,
        intervals: bool,
        conditions: Optional[npt.ArrayLike] = ...,
        critical: bool = ...,
        temper: Optional[Tuple[float, float]] = ...,
        curves: Sequence[Tuple[Sequence[float], Sequence[float]]] = ...,
        row_tempering: bool = ...,
    ) -> Tuple[
        npt.NDArray[np.float64],
        npt.NDArray[np.object_],
        npt.NDArray[np.object_],
        npt.NDArray[np.bool_],
        npt.NDArray[np.float64],
        Optional[npt.NDArray[np.float64]],
        npt.NDArray[np.float64],
        npt.NDArray[np.float64],
        Optional[npt.NDArray[np.float64]],
        Optional[npt.NDArray[np.float64]],
        Optional[npt.NDArray[np.float64]],
    ]: ...
    def temper_json(
        self, entries: Sequence[str], schedules: Sequence[Tuple[float, float]], as_quenched_hrc: Optional[float]
    ) -> str: ...
    def nose_intervals(
        self, values: npt.ArrayLike, taus: npt.ArrayLike
    ) -> Tuple[npt.NDArray[np.float64], npt.NDArray[np.bool_], npt.NDArray[np.float64]]: ...
    def picture(
        self, steel: int, known: bool, compute: Sequence[str], compute_steel: bool, graph_size: str, format: str
    ) -> bytes: ...
    @property
    def workdir(self) -> str: ...
    @property
    def nets(self) -> str: ...
    @property
    def graph_size(self) -> str: ...
    @property
    def loaded_networks(self) -> int: ...
    @property
    def network_digest(self) -> str: ...
    @property
    def network_problems(self) -> List[Tuple[str, str]]: ...

def set_language(code: str) -> None: ...
def language() -> str: ...
def say(template: str, arguments: Sequence[str]) -> str: ...
def parse_column(element: int, cells: Sequence[object]) -> Tuple[npt.NDArray[np.float64], List[str]]: ...
def parse_condition(condition: int, text: str) -> Tuple[Optional[float], str]: ...
def jominy_header(distances: Sequence[float], hband: str, echo: bool) -> str: ...
def format_reals(values: npt.ArrayLike) -> npt.NDArray[np.object_]: ...
def count_file_records(path: str, start: int, end: int) -> Tuple[int, int]: ...
def split_table(path: str, block_bytes: int) -> Tuple[bytes, int, int, List[int]]: ...
def check_cooling_options(
    rates: Sequence[float],
    t85: Sequence[float],
    austenitize: Optional[float],
    grain_size: Optional[float],
    hold: float,
    boron: float,
) -> str: ...
def keep_freed_memory(bytes: int) -> bool: ...
# A cooling curve: (times in s, temperatures in °C, its t8/5 in s).
def read_cooling_curve(path: str) -> Tuple[npt.NDArray[np.float64], npt.NDArray[np.float64], float]: ...
def check_cooling_curve(
    curve: Tuple[Sequence[float], Sequence[float]], name: str
) -> Tuple[npt.NDArray[np.float64], npt.NDArray[np.float64], float]: ...
GRADE_FILE_NAME: str
GRADE_ELEMENTS: List[str]
def grade_table(path: str, search: str) -> Tuple[List[Dict[str, Any]], List[str]]: ...
def find_grade(path: str, name: str) -> Dict[str, Any]: ...
