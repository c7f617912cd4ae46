#include "engine/parse/CustomParser.h"

#include <iostream>

#include "engine/core/TextHelpers.h"
#include "engine/model/StructureExtractor.h"
#include "engine/model/DBStructure.h"

namespace dbc {

TCustomParser::TCustomParser(TStructureExtractor* aExtractor) : fExtractor(aExtractor) {
    if (aExtractor && aExtractor->DBStructure()) Objs = aExtractor->DBStructure()->Objs();
}

TCustomParser::~TCustomParser() = default;

std::string TCustomParser::db_prefix() const { return Objs ? Objs->db_prefix() : std::string(); }

void TCustomParser::DoLogLine(const std::string& text) {
    if (OnLogNextLine) OnLogNextLine(this, text);
    else if (fExtractor) fExtractor->DoLogNextLine(text);
}

void TCustomParser::DoError(const std::string& text) {
    if (OnErrorMessage) OnErrorMessage(this, text);
    else std::cerr << "Error: " << text << std::endl;
}

std::string TCustomParser::GetScriptInfo() const {
    return std::string(CRLF) + "Script: " + ScriptFileName + " Line:" + IntToStr(Line) + " Pos:" + IntToStr(ChPos) +
           CRLF;
}

void TCustomParser::ErrMsg(const std::string& msg) {
    // Only a parser's first error reaches the error event; all are recorded.
    if (!fMsgMngr.IsErr()) DoError(msg + GetScriptInfo());
    fMsgMngr.AddScriptMsg(msg, ScriptFileName, PosX(), PosY(), mt_Err);
}

void TCustomParser::WrnMsg(const std::string& text) {
    fMsgMngr.AddScriptMsg(text, ScriptFileName, PosX(), PosY(), mt_Wrn);
}

}  // namespace dbc
