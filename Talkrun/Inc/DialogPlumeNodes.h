// The node types of conditions: PLUME's standard expression nodes and the two
// the package adds (object references and field access), each paired with its
// evaluation.
#pragma once

#include <vector>

#include "DialogCondition.h"
#include "StandardPlumeNodes.h"

// Terminals: the value of a leaf.
typedef bool (*EvaluateTFn)(DataType* Result, PLUME::IPrsNode* Node, AActor** Context);
// Operators and structure nodes: the value of an operator over its operands.
typedef bool (*EvaluateNTFn)(DataType* Result, DataType* Operands, int32_t Count, AActor** Context);

// A name that ends in digits: an object looked up by name in the level's package.
inline constexpr PLUME::SNodeType TermObjReferenceType = {
    "TermObjReference", PLUME::NODE_Terminal, 5, 5, "primary_expr", "OBJREFERENCE", "[a-zA-Z_]([a-zA-Z0-9_])*[0-9]+", 2, nullptr, 0};
// The postfix "." followed by a field name.
inline constexpr PLUME::SNodeType FieldType = {
    "Field", PLUME::NODE_Operator, 87, 87, "postfix_expr", nullptr, nullptr, 0, "postfix_expr:1 '.' IDENTIFIER:2", 2};

struct DialogNodeType {
  const PLUME::SNodeType* Type;
  EvaluateTFn EvaluateT;    // terminals
  EvaluateNTFn EvaluateNT;  // operators and structure nodes
};

// Every node type of conditions in registration order, with its evaluation.
const std::vector<DialogNodeType>& DialogNodeTypes();
// The descriptors alone, for RegisterNodeTypes.
std::vector<const PLUME::SNodeType*> DialogNodeDescriptors();
// The node type that evaluates a kind: its terminal or operator; for kind 0 the
// first structure node type; null for any other kind.
const DialogNodeType* FindDialogNodeType(int Kind);
