#include "pg/result.hpp"
