"""Story sources, one file per title, and the French the pipeline refuses to print.

content/stories/K.txt holds the story of character K alone, content/stories/A_B.txt the story of the pair
A < B: first line the title, second line the facts of the story bible it uses ("faits : A.objet A.cri …"),
then paragraphs separated by blank lines. `{A}` is character K (or A), `{B}` character B.

bible_faults() checks a story against the bible (content/stories/bible.json): each hero's object and cry are
in it, the facts and places it lists exist and show in its text, every place it names is listed, and it says
nothing the bible refuses (a hero doing what they cannot, a sandcastle on the pebble beach).

agreement_faults() finds a hero's or a pronoun's adjective of the wrong gender ("Zoé est content", "Elle est
perdu", "son ami Lucie") once the names are filled in. The missing contractions and elisions ("de le",
"de Oscar") are the application's rule, asked of storywall-tool (tool_rules.text_checks)."""
import os
import re


FACTS_LINE = re.compile(r"faits\s*:(.*)")


def load_title_sources(folder, keys):
    """{key: (title, paragraphs, facts)} for every title key ("4", "3_7"); facts are the words of the line
    "faits : …" under the title (None when the story has none). Raises with every missing or empty file
    named; files that name no title are reported on stdout and left out."""
    sources, problems = {}, []
    wanted = set(keys)
    for key in keys:
        path = os.path.join(folder, key + ".txt")
        try:
            with open(path, encoding="utf-8") as f:
                text = f.read()
        except FileNotFoundError:
            problems.append(f"{path}: missing (every title needs its own story)")
            continue
        except (OSError, UnicodeDecodeError) as e:
            problems.append(f"{path}: unreadable ({e})")
            continue
        lines = text.strip().split("\n")
        title = lines[0].strip()
        facts = None
        header = FACTS_LINE.fullmatch(lines[1].strip()) if len(lines) > 1 else None
        if header:
            facts = header.group(1).replace(",", " ").split()
            lines = lines[1:]
        body = "\n".join(lines[1:]).strip()
        if not title or not body:
            problems.append(f"{path}: needs a title on its first line, then the story")
            continue
        paragraphs = [" ".join(p.split()) for p in re.split(r"\n\s*\n", body)]
        sources[key] = (title, paragraphs, facts)
    for name in sorted(os.listdir(folder)):
        if name.endswith(".txt") and name[:-4] not in wanted and name != "README.txt":
            hint = ""
            m = re.fullmatch(r"(\d)_(\d)\.txt", name)
            if m and m.group(1) > m.group(2):
                hint = f" (a pair is written lower number first: {m.group(2)}_{m.group(1)}.txt)"
            print(f"content: {os.path.join(folder, name)} names no title and is left out{hint}", flush=True)
    if problems:
        raise RuntimeError("story sources:\n  " + "\n  ".join(problems))
    return sources


_WORD = r"[\wÀ-ÿœŒæÆ’'-]+"


# Adjectives and participles whose feminine differs from the masculine: (masculine, feminine).
_GENDERED = [
    ("content", "contente"), ("perdu", "perdue"), ("fatigué", "fatiguée"), ("étonné", "étonnée"),
    ("fier", "fière"), ("heureux", "heureuse"), ("surpris", "surprise"), ("émerveillé", "émerveillée"),
    ("vexé", "vexée"), ("désolé", "désolée"), ("gelé", "gelée"), ("sauvé", "sauvée"), ("guéri", "guérie"),
    ("enrhumé", "enrhumée"), ("inquiet", "inquiète"), ("prêt", "prête"), ("seul", "seule"), ("sûr", "sûre"),
    ("ravi", "ravie"), ("rêveur", "rêveuse"), ("courageux", "courageuse"), ("petit", "petite"),
    ("grand", "grande"), ("mouillé", "mouillée"), ("trempé", "trempée"), ("fâché", "fâchée"),
    ("déçu", "déçue"), ("découragé", "découragée"), ("curieux", "curieuse"), ("joyeux", "joyeuse"),
    ("peureux", "peureuse"), ("assis", "assise"), ("couché", "couchée"), ("réveillé", "réveillée"),
    ("endormi", "endormie"), ("rassuré", "rassurée"), ("silencieux", "silencieuse"), ("honteux", "honteuse"),
    ("affolé", "affolée"), ("furieux", "furieuse"), ("arrivé", "arrivée"), ("parti", "partie"),
    ("tombé", "tombée"), ("venu", "venue"), ("resté", "restée"), ("rentré", "rentrée"), ("monté", "montée"),
    ("descendu", "descendue"), ("sorti", "sortie"), ("fasciné", "fascinée"), ("occupé", "occupée"),
    ("gourmand", "gourmande"), ("impatient", "impatiente"), ("prudent", "prudente"), ("blotti", "blottie"),
    ("caché", "cachée"), ("levé", "levée"), ("épuisé", "épuisée"), ("effrayé", "effrayée"),
    ("ému", "émue"), ("guidé", "guidée"),
]
_MASC = {m: f for m, f in _GENDERED if m != f}
_FEM = {f: m for m, f in _GENDERED if m != f}
_MASC_PL = {(m if m.endswith(("s", "x")) else m + "s"): f + "s" for m, f in _MASC.items()}
_FEM_PL = {v: k for k, v in _MASC_PL.items()}
# What links a subject to its attribute: a verb, then a few adverbs.
_LINK = (r"\s+(?:est|était|sera|devient|reste|semble|paraît|se\s+sent|s[’']est|n[’']est|n[’']était|"
         r"a\s+l[’']air|sont|étaient|seront|deviennent|restent|semblent|se\s+sentent|se\s+sont|n[’']étaient)"
         r"(?:\s+(?:pas|plus|tout|toute|toutes|si|très|bien|un\s+peu|trop|vraiment|déjà|encore|toujours|"
         r"jamais|aussi)){0,3}")
_ADJ = r"\s+(" + _WORD + r")(?![\w’'-])"
_APPOSITION = r"(?:,[^,.!?«»\n]{1,50},)?"


def _agreement(subject_fem, word, plural=False):
    """The right form when `word` is an attribute of the wrong gender, else None."""
    w = word.lower()
    if plural:
        return _MASC_PL.get(w) if subject_fem else _FEM_PL.get(w)
    return _MASC.get(w) if subject_fem else _FEM.get(w)


def agreement_faults(text, heroes=()):
    """Every fault of agreement of `text` as "…context…: fault, write X". `heroes` are (name, feminine)
    pairs."""
    faults = []

    def around(m):
        a, b = max(0, m.start() - 20), min(len(text), m.end() + 20)
        return "…" + " ".join(text[a:b].split()) + "…"

    def attribute(subject, fem, plural=False):
        rx = re.compile(r"(?<![\w’'-])" + subject + _APPOSITION + _LINK + _ADJ)
        for m in rx.finditer(text):
            right = _agreement(fem, m.group(1), plural)
            if right:
                faults.append(f"{around(m)}: \"{m.group(1)}\" does not agree, write \"{right}\"")

    for name, fem in heroes:
        attribute(re.escape(name), fem)
        for noun_m, noun_f in (("ami", "amie"), ("copain", "copine"), ("cousin", "cousine")):
            wrong = noun_m if fem else noun_f
            for m in re.finditer(r"(?<![\w’'-])" + wrong + r",?\s+" + re.escape(name) + r"(?![\w’'-])", text):
                faults.append(f"{around(m)}: \"{wrong}\" does not agree with {name}, write "
                              f"\"{noun_f if fem else noun_m}\"")
    attribute("[Ee]lle", True)
    attribute("[Ii]l", False)
    attribute("[Ee]lles", True, plural=True)
    attribute("[Ii]ls", False, plural=True)
    if len(heroes) == 2:
        (a, fa), (b, fb) = heroes
        attribute(re.escape(a) + r"\s+et\s+" + re.escape(b), fa and fb, plural=True)
    return faults


_FACT_KINDS = ("peut", "ne-peut-pas", "peur", "a-vu")


def load_bible(path):
    """The story bible as read from `path`; raises with the file named when it is missing, unreadable or
    lacks the ten heroes' entries."""
    import json
    try:
        with open(path, encoding="utf-8") as f:
            bible = json.load(f)
    except FileNotFoundError:
        raise RuntimeError(f"{path}: missing (the stories are checked against their bible)") from None
    except (OSError, ValueError) as e:
        raise RuntimeError(f"{path}: unreadable ({e})") from None
    try:
        for hero in bible["heros"]:
            hero["nom"], hero["objet"]["mots"], hero["cri"]
            for kind in _FACT_KINDS:
                for fact in hero[kind]:
                    fact["id"]
        places = {p["id"]: p for p in bible["lieux"]}
        for p in places.values():
            p["noms"]
    except (KeyError, TypeError) as e:
        raise RuntimeError(f"{path}: not a story bible (lacks {e})") from None
    return bible


def _normal(text):
    """Lower case, one kind of apostrophe, every space an ordinary one: how texts and bible words meet."""
    text = text.lower().replace("'", "’")
    return re.sub(r"[\s\u00a0\u202f\u2009\u2007]+", " ", text)


def _says(text, phrase):
    """Whether the normalised `text` holds `phrase` as whole words ("eau" in "l’eau", not in "beau")."""
    return re.search(r"(?<![\w-])" + re.escape(_normal(phrase)) + r"(?![\w’-])", text) is not None


def bible_faults(facts, plain, cast, sounds_used, bible):
    """Every way the story contradicts the bible or its own facts line, one line each. `facts` are the words of
    its facts line (None without one), `plain` its text with the names in, `cast` the character numbers of its
    heroes (A first), `sounds_used` the sound words it plays (cries by their sound name)."""
    faults = []
    text = _normal(plain)
    heroes = [bible["heros"][i] for i in cast]
    places = {p["id"]: p for p in bible["lieux"]}
    if facts is None:
        return ["no facts line: write \"faits : A.objet A.cri …\" under the title"]
    listed = set(facts)
    for letter, hero in zip("AB", heroes):
        name = hero["nom"]
        for need in ("objet", "cri"):
            if f"{letter}.{need}" not in listed:
                faults.append(f"its facts line lacks {letter}.{need} ({name}'s {need} is in every story of theirs)")
        if not any(_says(text, w) for w in hero["objet"]["mots"]):
            faults.append(f"{name}'s object ({hero['objet'].get('dit', hero['objet']['mots'][0])}) is not in it")
        if hero["cri"] not in sounds_used:
            faults.append(f"{name}'s cry [[{letter}.cri]] is not in it")
        for kind in _FACT_KINDS:
            for fact in hero[kind]:
                for phrase in fact.get("refuse", []):
                    if _says(text, phrase.replace("{nom}", name)):
                        faults.append(f"says \"{phrase.replace('{nom}', name)}\", against the bible ({name}, "
                                      f"{kind} {fact['id']})")
    for word in facts:
        parts = word.split(".")
        if parts[0] == "lieu" and len(parts) == 2:
            place = places.get(parts[1])
            if place is None:
                faults.append(f"lists {word}, a place the bible does not know")
            elif not any(_says(text, n) for n in place["noms"]):
                faults.append(f"lists {word} but never names it ({' / '.join(place['noms'])})")
            continue
        letter = parts[0]
        if letter not in "AB"[:len(heroes)] or len(parts) < 2 or len(letter) != 1:
            faults.append(f"lists {word}: a fact is A.…, B.… (a pair story) or lieu.…")
            continue
        hero = heroes["AB".index(letter)]
        if parts[1:] in (["objet"], ["cri"]):
            continue
        if len(parts) != 3 or parts[1] not in _FACT_KINDS:
            faults.append(f"lists {word}: write {letter}.objet, {letter}.cri or {letter}.KIND.ID, KIND one of "
                          f"{', '.join(_FACT_KINDS)}")
            continue
        fact = next((f for f in hero[parts[1]] if f["id"] == parts[2]), None)
        if fact is None:
            known = ", ".join(f["id"] for f in hero[parts[1]]) or "none"
            faults.append(f"lists {word}, which the bible does not give {hero['nom']} ({parts[1]}: {known})")
        elif fact.get("mots") and not any(_says(text, w) for w in fact["mots"]):
            faults.append(f"lists {word} but shows none of its words ({', '.join(fact['mots'])})")
    for pid, place in places.items():
        if any(_says(text, n) for n in place["noms"]):
            if f"lieu.{pid}" not in listed:
                faults.append(f"names {place['noms'][0]} but its facts line lacks lieu.{pid}")
            for phrase in place.get("refuse", []):
                if _says(text, phrase):
                    faults.append(f"says \"{phrase}\", against the bible ({place['dit']})")
    return faults
