"""Files of the content pack, written atomically: through a temporary file beside them, so an interrupted build
never leaves a torn file."""
import os
import tempfile


def write(path, data):
    """Writes bytes or text (UTF-8) to path, replacing it in one step."""
    os.makedirs(os.path.dirname(path), exist_ok=True)
    if isinstance(data, str):
        data = data.encode("utf-8")
    fd, tmp = tempfile.mkstemp(dir=os.path.dirname(path), prefix=".part-")
    with os.fdopen(fd, "wb") as f:
        f.write(data)
    os.chmod(tmp, 0o644)
    os.replace(tmp, path)
