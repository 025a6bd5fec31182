#!/ usr / bin / env python3
"""Reads a Moodle XML quiz file with Python's own XML parser, independently of the program's
reader, and prints what it holds, one item a line, every text as the hex of its UTF-8:

  C <category path>
  Q <name> <question text> <format of the question text> <usecase>
  A <fraction> <format> <answer text>

Exits non-zero, with the parser's message, on a file that is not well-formed."""
import sys
import xml.etree.ElementTree as ET


def hexed(element, path):
    node = element.find(path)
    text = "" if node is None or node.text is None else node.text
    return text.encode("utf-8").hex() or "-"


def main():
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
