// The pictures of the entity runtime's object types in the workspace views (agents,
// blueprints, script groups, and the abilities' lip-sync curves), registered when the
// library loads, like the object model's own pictures.
#include "Orb/OrbPictures.h"

namespace TRV {

namespace {

const std::initializer_list<std::pair<char, COLORREF>> kPalette = {
    {'.', RGB(255, 0, 255)}, {'k', RGB(0, 0, 0)},    {'w', RGB(255, 255, 255)},
    {'y', RGB(255, 204, 0)}, {'b', RGB(0, 64, 200)}, {'r', RGB(220, 0, 0)},
};

struct SRegisterPictures {
  SRegisterPictures() {
    ORB_RegisterPictures(
        {
            // Agent: a head with a thought.
            {136,
             {"...........kkk..", "..........kwwwk.", "..........kwwwk.", "....kkkkk..kkk..", "...kyyyyyk.kk...",
              "..kyyyyyyyk.....", "..kykkyykkyk....", "..kyyyyyyyyk....", "..kyyyyyyyyk....", "..kyykyykyyk....",
              "..kyyykkyyyk....", "...kyyyyyyk.....", "....kkkkkk......", "...kbbbbbbk.....", "..kbbbbbbbbk...."}},
            // Blueprint: a blue sheet with white lines.
            {140,
             {"................", ".kkkkkkkkkkkkk..", ".kbbbbbbbbbbbk..", ".kbwwwwwbbbbbk..", ".kbwbbbwbbbbbk..",
              ".kbwbbbwwwwwbk..", ".kbwbbbbbbbwbk..", ".kbwwwwwbbbwbk..", ".kbbbbbwbbbwbk..", ".kbbbbbwwwwwbk..",
              ".kbbbbbbbbbbbk..", ".kbwwwwwwwwwbk..", ".kbbbbbbbbbbbk..", ".kkkkkkkkkkkkk..", "................"}},
            // Scripts: film with a play mark.
            {157,
             {"kkkkkkkkkkkkkkkk", "kwkwkwkwkwkwkwkk", "kkkkkkkkkkkkkkkk", "k..............k", "k.....kk.......k",
              "k.....kbkk.....k", "k.....kbbbkk...k", "k.....kbbbbbk..k", "k.....kbbbkk...k", "k.....kbkk.....k",
              "k.....kk.......k", "kkkkkkkkkkkkkkkk", "kwkwkwkwkwkwkwkk", "kkkkkkkkkkkkkkkk", "................"}},
            // Lip-sync curves: lips over a curve.
            {159,
             {"................", "................", "....kkkk.kkkk...", "..kkrrrrkrrrrkk.", ".krrrrrrrrrrrrrk",
              ".kkkkkkkkkkkkkkk", ".krrrrrrrrrrrrrk", "..kkrrrrrrrrrkk.", "....kkkkkkkkk...", "................",
              "...bb.......bb..", "..b..b.....b..b.", ".b....b...b....b", "b......bbb......", "................"}},
        },
        kPalette);
  }
} sRegisterPictures;

}  // namespace

}  // namespace TRV
