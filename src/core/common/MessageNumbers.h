#pragma once

// Numbers of the window messages by which the workers report to the windows.

/// Window message numbers.
namespace Msg {
inline constexpr unsigned ThreadOver = 1025;  ///< TZYHExtractPageThread → TMainForm::UMThreadOver
inline constexpr unsigned LoginResult = 1026; ///< TLoginCheckThread → TLoginForm::UMLoginResult
inline constexpr unsigned GetSingleDetail =
    1028; ///< TZYHSearchDetailThread → TMainForm::UMGetSingleDetail
inline constexpr unsigned SearchResult = 2024; ///< TSearchThread → TMainForm::ReceiveMessage
/// TZYHExtractPageThread → the window: wParam the result page being read (from 1), lParam
/// the number of result pages the search reads.
inline constexpr unsigned PageProgress = 1029;
} // namespace Msg
