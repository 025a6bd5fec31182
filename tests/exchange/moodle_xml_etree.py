#!/ usr / bin / env python3
"""Reads a Moodle XML quiz file with Python's own XML parser, independently of the program's
reader, and prints what it holds, one item a line, every text as the hex of its UTF-8:

  C <category path>
  Q <name> <question text> <format of the question text> <usecase>
  A <fraction> <format> <answer text>

With --trim-pieces, every piece of character data that the parser hands over is trimmed: the
blanks beside an entity, which the parser hands over in pieces of their own, are lost, as the
learning platform's reader loses them. A text written in one CDATA section is one piece.

Exits non-zero, with the parser's message, on a file that is not well-formed."""
import sys
import xml.etree.ElementTree as ET
import xml.parsers.expat


def parse_trimming_pieces(path):
    builder = ET.TreeBuilder()
    parser = xml.parsers.expat.ParserCreate()
    parser.buffer_text = False
    parser.StartElementHandler = builder.start
    parser.EndElementHandler = lambda tag: builder.end(tag)
    parser.CharacterDataHandler = lambda data: builder.data(data.strip())
    with open(path, "rb") as f:
        parser.Parse(f.read(), True)
    return builder.close()


def hexed(element, path):
    node = element.find(path)
    text = "" if node is None or node.text is None else node.text
    return text.encode("utf-8").hex() or "-"


def main():
    if sys.argv[1] == "--trim-pieces":
        root = parse_trimming_pieces(sys.argv[2])
    else:
        root = ET.parse(sys.argv[1]).getroot()
    if root.tag != "quiz":
        sys.exit("the root is <%s>" % root.tag)
    for question in root:
        if question.tag != "question":
            sys.exit("<%s> in <quiz>" % question.tag)
        kind = question.get("type")
        if kind == "category":
            print("C", hexed(question, "category/text"))
        elif kind == "shortanswer":
            text = question.find("questiontext")
            usecase = question.find("usecase")
            print("Q", hexed(question, "name/text"), hexed(question, "questiontext/text"),
                  text.get("format"), usecase.text if usecase is not None else "-")
            for answer in question.findall("answer"):
                print("A", answer.get("fraction"), answer.get("format"), hexed(answer, "text"))
        else:
            sys.exit("a question of type %r" % kind)


main()
