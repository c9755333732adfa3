#pragma once

#include "app/plateforme/terminal.hpp"
#include "app/tables.hpp"

// The catalogue listing, shown by both interfaces.
void affichArticles(Terminal& t, const TableArticles& articles);
