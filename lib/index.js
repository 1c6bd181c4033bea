'use strict';
// Loads the native add-on: the platform package's when it loads here, else
// one built from source, else the WebAssembly build (see native.js).
module.exports = require('./native.js').load();
